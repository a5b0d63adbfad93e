/*
 * Wraps the POSIX calls on files and folders so that each returns a std::expected carrying an
 * IoError, which is built from errno straight after the failing call. Every path goes through
 * c_path first, and open, read, write, fsync and flock are repeated when a signal interrupts them.
 * The readers share one loop, read_to_end, which passes pieces from a wiped stack buffer to a
 * callback and enforces a byte limit; the text readers collect those pieces and then check them as
 * UTF-8. replace_file chains exclusive creation, write_all, sync_file and rename_file, and the
 * lock functions either block or poll with growing pauses.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/wipe.h"
#include "unicode/utf8.h"

namespace quenlor::platform {

namespace {

// The path as a C string, refused when it holds a NUL byte (the system would cut it there).
std::expected<const char*, IoError> c_path(const std::filesystem::path& path) {
  const auto& native = path.native();
  // The returned pointer points into the storage of `path`, so it is valid only while that path
  // object lives unchanged.
  if (native.find('\0') != std::string::npos) return std::unexpected(IoError::nul_in_path());
  return native.c_str();
}

// Reads errno at once, so it must be called right after the failing call, before anything else can
// overwrite errno.
std::unexpected<IoError> last_error() { return std::unexpected(IoError::from_errno(errno)); }

// A buffer on the stack that is wiped when it goes out of scope.
struct WipedBuffer {
  // Each read takes at most 4096 bytes, so a larger file reaches `take` in several pieces.
  char bytes[4096];
  ~WipedBuffer() { base::wipe(bytes, sizeof bytes); }
};

// Reads the open file to its end, handing the bytes to `take`; more than `limit` bytes fail
// before `take` gets the part beyond it.
std::expected<void, IoError> read_to_end(int fd, std::size_t limit,
                                         const std::function<void(std::string_view)>& take) {
  WipedBuffer buffer;
  std::size_t total = 0;
  while (true) {
    auto n = read_some(fd, buffer.bytes, sizeof buffer.bytes);
    if (!n) return std::unexpected(n.error());
    // A read of 0 is the end of the file; on every return the buffer's destructor wipes it.
    if (*n == 0) return {};
    // Written as `limit - total` because total never exceeds limit, so this cannot wrap, while
    // `total + *n` could overflow when limit is max_size. Example: limit 9 and a first read of 10
    // bytes gives 10 > 9, so it fails before `take` sees any byte.
    if (*n > limit - total) return std::unexpected(IoError::too_large(limit));
    total += *n;
    take(std::string_view(buffer.bytes, *n));
  }
}

// The whole text, when it is UTF-8.
std::expected<std::optional<std::string>, IoError> utf8_text(std::string text) {
  if (!unicode::is_utf8(text)) return std::unexpected(IoError::not_utf8());
  // The text becomes an engaged optional, which keeps it apart from the empty optional that means
  // a missing file.
  return text;
}

}  // namespace

// Tries mkdir first and walks up only when a component is missing. Example: for a/b/c where only a
// exists, mkdir c fails with ENOENT, the recursion makes a/b, and then the second mkdir makes c.
std::expected<void, IoError> make_folders(const std::filesystem::path& folder, mode_t mode) {
  auto path = c_path(folder);
  if (!path) return std::unexpected(path.error());
  if (::mkdir(*path, mode) == 0) return {};
  const int error = errno;
  // The name is already taken. It counts as done only when it is a folder (stat follows links);
  // anything else keeps EEXIST.
  if (error == EEXIST) {
    struct stat info {};
    if (::stat(*path, &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return std::unexpected(IoError::from_errno(EEXIST));
  }
  const auto parent = folder.parent_path();
  // Any error other than ENOENT ends the recursion, and so does running out of parents; the root's
  // parent is itself.
  if (error != ENOENT || parent.empty() || parent == folder) {
    return std::unexpected(IoError::from_errno(error));
  }
  if (auto made = make_folders(parent, mode); !made) return made;
  // Retries once the parents exist; here EEXIST counts as done.
  if (::mkdir(*path, mode) == 0 || errno == EEXIST) return {};
  return last_error();
}

std::string IoError::text() const {
  switch (kind_) {
    case Kind::not_utf8:
      return "stream did not contain valid UTF-8";
    case Kind::write_zero:
      return "failed to write whole buffer";
    case Kind::nul_in_path:
      return "file name contained an unexpected NUL byte";
    case Kind::not_regular_file:
      return "not a regular file";
    case Kind::too_large:
      return "file is larger than " + std::to_string(limit_) + " bytes";
    // Only the system's errors fall through to strerror_r below.
    case Kind::os:
      break;
  }
  char buffer[256];
  // This is the form of strerror_r that returns a char pointer, which may point to `buffer` or to
  // a static text.
  const char* description = ::strerror_r(code_, buffer, sizeof buffer);
  return std::string(description) + " (os error " + std::to_string(code_) + ")";
}

void FileDescriptor::close() noexcept {
  // std::exchange stores -1 before closing, so a second close or the destructor does nothing.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::expected<void, IoError> make_private_folder(const std::filesystem::path& folder) {
  // mkdir's mode passes through the umask, and an existing folder keeps its old mode, so only the
  // chmod below guarantees 0700. Parents keep 0700 minus the umask.
  if (auto made = make_folders(folder, 0700); !made) return made;
  // This cannot fail, because make_folders already accepted the same path.
  auto path = c_path(folder);
  if (::chmod(*path, 0700) != 0) return last_error();
  return {};
}

std::expected<FileDescriptor, IoError> open_file(const std::filesystem::path& path, int flags, mode_t mode) {
  auto c = c_path(path);
  if (!c) return std::unexpected(c.error());
  while (true) {
    // The mode is only used when the flags include O_CREAT.
    const int fd = ::open(*c, flags | O_CLOEXEC, mode);
    if (fd >= 0) return FileDescriptor(fd);
    if (errno != EINTR) return last_error();
  }
}

std::expected<std::size_t, IoError> read_some(int fd, char* buffer, std::size_t size) {
  while (true) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return last_error();
  }
}

std::expected<void, IoError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A short write is normal: the loop drops what was written and writes the rest.
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // A write that stores nothing on a non-empty buffer would otherwise loop forever.
    if (n == 0) return std::unexpected(IoError::write_zero());
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, IoError> sync_file(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return last_error();
  }
  return {};
}

void sync_folder(const std::filesystem::path& folder) noexcept {
  // fsync on a folder opened read-only makes its entries durable; a failure to open or to sync is
  // dropped.
  if (auto fd = open_file(folder, O_RDONLY | O_DIRECTORY)) (void)sync_file(fd->get());
}

std::expected<void, IoError> rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto a = c_path(from);
  if (!a) return std::unexpected(a.error());
  auto b = c_path(to);
  if (!b) return std::unexpected(b.error());
  if (::rename(*a, *b) != 0) return last_error();
  return {};
}

std::expected<bool, IoError> rename_unless_taken(const std::filesystem::path& from,
                                                 const std::filesystem::path& to) {
  auto a = c_path(from);
  if (!a) return std::unexpected(a.error());
  auto b = c_path(to);
  if (!b) return std::unexpected(b.error());
  // RENAME_NOREPLACE makes the check and the rename one atomic step.
  if (::renameat2(AT_FDCWD, *a, AT_FDCWD, *b, RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  // EINVAL means the file system does not support the flag; any other error, such as ENOENT, is
  // returned.
  if (errno != EINVAL) return last_error();
  // A file system that cannot rename without replacing: a new link fails as well when the name
  // is taken.
  if (::link(*a, *b) != 0) {
    if (errno == EEXIST) return false;
    return last_error();
  }
  // Between link and unlink the file has both names. If unlink fails it keeps both and the error
  // is returned.
  if (::unlink(*a) != 0) return last_error();
  return true;
}

std::expected<bool, IoError> remove_file(const std::filesystem::path& path) {
  auto c = c_path(path);
  if (!c) return std::unexpected(c.error());
  if (::unlink(*c) == 0) return true;
  if (errno == ENOENT) return false;
  return last_error();
}

std::expected<std::optional<std::string>, IoError> read_text_file(const std::filesystem::path& path) {
  auto file = open_file(path, O_RDONLY);
  if (!file) {
    // Only ENOENT means no file. A folder opens fine here and fails at the first read with EISDIR.
    if (file.error().os_code() == ENOENT) return std::nullopt;
    return std::unexpected(file.error());
  }
  std::string text;
  auto read = read_to_end(file->get(), text.max_size(), [&](std::string_view piece) { text.append(piece); });
  if (!read) return std::unexpected(read.error());
  return utf8_text(std::move(text));
}

std::expected<bool, IoError> read_regular_file(const std::filesystem::path& path, std::size_t limit,
                                               const std::function<void(std::string_view)>& take) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  auto file = open_file(path, O_RDONLY | O_NONBLOCK);
  if (!file) {
    // A dangling link also gives ENOENT, so it reads as no file.
    if (file.error().os_code() == ENOENT) return false;
    return std::unexpected(file.error());
  }
  struct stat info {};
  // fstat on the descriptor rather than stat on the path, so the checks apply to the very file
  // that is read.
  if (::fstat(file->get(), &info) != 0) return last_error();
  if (S_ISDIR(info.st_mode)) return std::unexpected(IoError::from_errno(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(IoError::not_regular_file());
  // The size is checked before any byte is read. Example: a 10-byte file with limit 9 fails here.
  if (static_cast<std::uintmax_t>(info.st_size) > limit) {
    return std::unexpected(IoError::too_large(limit));
  }
  const int flags = ::fcntl(file->get(), F_GETFL);
  // Clears O_NONBLOCK and keeps the other status flags, so the reads that follow are ordinary
  // ones.
  if (flags < 0 || ::fcntl(file->get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return last_error();
  // The size can change while the file is read: the limit holds for what is read, too.
  auto read = read_to_end(file->get(), limit, take);
  if (!read) return std::unexpected(read.error());
  return true;
}

std::expected<std::optional<std::string>, IoError> read_regular_text_file(const std::filesystem::path& path,
                                                                          std::size_t limit) {
  std::string text;
  auto found = read_regular_file(path, limit, [&](std::string_view piece) { text.append(piece); });
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::nullopt;
  return utf8_text(std::move(text));
}

std::expected<void, IoError> replace_file(const std::filesystem::path& target,
                                          const std::filesystem::path& temporary, std::string_view bytes,
                                          mode_t mode) {
  // O_EXCL makes an existing temporary file fail with EEXIST; it is left untouched, since this
  // returns before any removal.
  auto file = open_file(temporary, O_WRONLY | O_CREAT | O_EXCL, mode);
  if (!file) return std::unexpected(file.error());
  auto written = write_all(file->get(), bytes);
  // The data is synced before the rename, so `target` never names a file whose bytes are not yet
  // stored.
  if (written) written = sync_file(file->get());
  file->close();
  if (written) written = rename_file(temporary, target);
  // Removes the temporary after a failed write, sync or rename; the original error is returned,
  // not the result of the removal.
  if (!written) (void)remove_file(temporary);
  return written;
}

std::expected<void, IoError> lock_exclusive(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return last_error();
  }
  return {};
}

std::expected<LockWait, IoError> lock_exclusive_within(int fd, std::chrono::milliseconds patience, int stop_fd) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds longest_pause{20};
  const auto deadline = Clock::now() + patience;
  std::chrono::milliseconds pause{1};
  // LOCK_NB makes a held lock fail with EWOULDBLOCK; a bad descriptor, such as -1, fails with
  // another error that is returned.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return last_error();
    const auto now = Clock::now();
    // With a patience of 0, one attempt is still made first, so a free lock is taken and a held
    // one times out without any pause.
    if (now >= deadline) return LockWait::timed_out;
    // Rounds up, so 0.3 ms left becomes 1 ms rather than 0, which would make poll return at once
    // and spin.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    pollfd stop{stop_fd, POLLIN, 0};
    // A negative descriptor is passed over by poll, which then only sleeps.
    const int ready = ::poll(&stop, 1, static_cast<int>(std::min(pause, left).count()));
    // The stop descriptor is only polled, never read, so once it is raised it stays readable for
    // later waits.
    if (ready > 0 && (stop.revents & POLLIN) != 0) return LockWait::stopped;
    // Pauses grow 1, 2, 4, 8, 16, 20, 20 ms and so on, each one cut to the time left.
    pause = std::min(pause * 2, longest_pause);
  }
  return LockWait::taken;
}

}  // namespace quenlor::platform
