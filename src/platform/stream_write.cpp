#include "platform/stream_write.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quenlor::platform {

namespace {

// Whether a reader can hold a write to `fd` up: a pipe, a socket or a terminal.
bool may_wait(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return true;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return true;
  return S_ISCHR(st.st_mode) && ::isatty(fd) == 1;
}

// The most that a stream with room takes without waiting: a pipe with room has at least a page
// free, and takes a write of PIPE_BUF bytes whole.
constexpr std::size_t part_with_room = PIPE_BUF;

enum class Room { some, none, stopped };

// Waits at most `timeout_ms` (-1: as long as it takes) until `fd` has room or `stop` is raised;
// the stop wins. An error of the stream (its reader gone) counts as room: the write then says
// what it is.
Room wait_for_room(int fd, StopSignal stop, int timeout_ms) {
  const auto polled = poll_beside_stop(fd, POLLOUT, stop, timeout_ms);
  if (!polled) return Room::some;
  if (polled->stopped) return Room::stopped;
  return polled->ready ? Room::some : Room::none;
}

// One write(2) of at most `bytes`; repeated when a signal came before anything was written.
std::expected<std::size_t, IoError> write_part(int fd, std::string_view bytes) {
  while (true) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0) return std::unexpected(IoError::write_zero());
    if (errno != EINTR) return std::unexpected(IoError::from_errno(errno));
  }
}

}  // namespace

std::expected<StreamWrite, IoError> write_unless_stopped(int fd, std::string_view bytes, StopSignal stop) {
  const bool waits = may_wait(fd);
  while (!bytes.empty()) {
    if (wait_for_room(fd, stop, -1) == Room::stopped) return StreamWrite::stopped;
    auto written = write_part(fd, waits ? bytes.substr(0, part_with_room) : bytes);
    if (!written) return std::unexpected(written.error());
    bytes.remove_prefix(*written);
  }
  return StreamWrite::written;
}

void write_without_waiting(int fd, std::string_view bytes) {
  if (!may_wait(fd)) {
    (void)write_all(fd, bytes);
    return;
  }
  // A description of the stream's file of this write's own, in non-blocking mode: the shared one
  // keeps its mode, and no write to it can wait (a terminal with room for part of a write waits
  // for the rest). Where the file can't be opened again (a socket), a part that a stream with
  // room takes whole is written once there is room.
  FileDescriptor own(::open(("/proc/self/fd/" + std::to_string(fd)).c_str(),
                            O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  const int target = own.get() >= 0 ? own.get() : fd;
  while (!bytes.empty()) {
    if (own.get() < 0 && wait_for_room(fd, StopSignal{}, 0) != Room::some) return;
    auto written = write_part(target, bytes.substr(0, part_with_room));
    if (!written) return;
    bytes.remove_prefix(*written);
  }
}

}  // namespace quenlor::platform
