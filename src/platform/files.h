#pragma once
// Thin, careful wrappers of the system calls on files and folders that the stores need. Every
// descriptor is opened with O_CLOEXEC (a pager or browser started later inherits none), and every
// call that a signal can interrupt is repeated.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quenlor::platform {

// A failed file operation, described as users see it.
class IoError {
public:
  static IoError from_errno(int code) { return IoError(code, Kind::os); }
  static IoError not_utf8() { return IoError(0, Kind::not_utf8); }
  static IoError write_zero() { return IoError(0, Kind::write_zero); }
  static IoError nul_in_path() { return IoError(0, Kind::nul_in_path); }
  static IoError not_regular_file() { return IoError(0, Kind::not_regular_file); }
  static IoError too_large(std::size_t limit) { return IoError(0, Kind::too_large, limit); }

  // The system's error number; 0 for the errors that are not the system's.
  int os_code() const noexcept { return code_; }
  // Whether a file was longer than the most that was to be read of it.
  bool is_too_large() const noexcept { return kind_ == Kind::too_large; }
  // Whether the text read was not UTF-8.
  bool is_not_utf8() const noexcept { return kind_ == Kind::not_utf8; }
  // Whether the file was something other than a regular file or a folder.
  bool is_not_regular_file() const noexcept { return kind_ == Kind::not_regular_file; }

  // "{description} (os error {n})" for the system's errors; otherwise "stream did not contain
  // valid UTF-8", "failed to write whole buffer", "file name contained an unexpected NUL byte",
  // "not a regular file" or "file is larger than {limit} bytes".
  std::string text() const;

private:
  enum class Kind { os, not_utf8, write_zero, nul_in_path, not_regular_file, too_large };
  IoError(int code, Kind kind, std::size_t limit = 0) : code_(code), kind_(kind), limit_(limit) {}

  int code_;
  Kind kind_;
  std::size_t limit_;  // of `too_large`
};

// An open file descriptor, closed when dropped.
class FileDescriptor {
public:
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }

  int get() const noexcept { return fd_; }
  // Closes now; an error of close is of no use to anyone here.
  void close() noexcept;

private:
  int fd_;
};

// Creates `folder` with mode 0700, missing parents included, then sets its mode to 0700.
std::expected<void, IoError> make_private_folder(const std::filesystem::path& folder);

// Creates `folder` and any missing parents with `mode` (the process's umask applies); an
// existing folder is fine.
std::expected<void, IoError> make_folders(const std::filesystem::path& folder, mode_t mode);

// The whole file as text; none when it does not exist. Text that is not UTF-8 is
// `IoError::not_utf8`.
std::expected<std::optional<std::string>, IoError> read_text_file(const std::filesystem::path& path);

// Reads a regular file whole, following links, and hands its bytes to `take` in pieces, in
// order: true when it was read, false when there is no such file. The file is opened without
// waiting, so that a FIFO or a device never holds the caller up; anything but a regular file
// fails (a folder with EISDIR, any other kind with `IoError::not_regular_file`), and so does a
// file of more than `limit` bytes (`IoError::too_large`, before `take` saw more than `limit`
// bytes). On a failure `take` may have had part of the file. The function's own buffer is wiped
// before it returns, so that a secret read through it stays only where `take` puts it.
std::expected<bool, IoError> read_regular_file(const std::filesystem::path& path, std::size_t limit,
                                               const std::function<void(std::string_view)>& take);

// A regular file of at most `limit` bytes as UTF-8 text (see `read_regular_file`); none when it
// does not exist. Text that is not UTF-8 is `IoError::not_utf8`.
std::expected<std::optional<std::string>, IoError> read_regular_text_file(const std::filesystem::path& path,
                                                                          std::size_t limit);

// Replaces `target` whole: writes `bytes` to `temporary` (created exclusively with `mode`, the
// umask applying), flushes it to the storage device and renames it over `target`. On failure
// the temporary file is removed once it was created, and `target` is as it was.
std::expected<void, IoError> replace_file(const std::filesystem::path& target,
                                          const std::filesystem::path& temporary, std::string_view bytes,
                                          mode_t mode);

// open(2) with O_CLOEXEC added.
std::expected<FileDescriptor, IoError> open_file(const std::filesystem::path& path, int flags, mode_t mode = 0);

// Reads up to `size` bytes; 0 means the end of the file.
std::expected<std::size_t, IoError> read_some(int fd, char* buffer, std::size_t size);

// Writes all of `bytes`; a write that stores nothing fails with `IoError::write_zero`.
std::expected<void, IoError> write_all(int fd, std::string_view bytes);

// Flushes the file's data to the storage device.
std::expected<void, IoError> sync_file(int fd);

// Flushes a folder's entries (a rename in it) to the storage device, as far as the system lets
// it; nothing is reported, since the change it makes durable has already happened.
void sync_folder(const std::filesystem::path& folder) noexcept;

std::expected<void, IoError> rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` to `to` unless something is at `to` already: false then, and nothing changed.
std::expected<bool, IoError> rename_unless_taken(const std::filesystem::path& from,
                                                 const std::filesystem::path& to);

// Removes a file: true when it was removed, false when there was none.
std::expected<bool, IoError> remove_file(const std::filesystem::path& path);

// Takes an exclusive flock(2) on the open file, waiting for as long as another holder keeps it.
std::expected<void, IoError> lock_exclusive(int fd);

// How a bounded wait for a lock ended.
enum class LockWait : std::uint8_t {
  taken,
  timed_out,  // another holder kept it for all of the patience
  stopped,    // the stop signal was raised first
};

// Takes an exclusive flock(2) on the open file, trying again after short pauses while another
// holder keeps it, for at most `patience`. Each pause is a poll of `stop_fd` (when it is not -1),
// so that the wait ends the moment that descriptor turns readable.
std::expected<LockWait, IoError> lock_exclusive_within(int fd, std::chrono::milliseconds patience,
                                                       int stop_fd = -1);

}  // namespace quenlor::platform
