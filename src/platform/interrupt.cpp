#include "platform/interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace quenlor::platform {

namespace {

// The write end of the latch that SIGINT raises, -1 while nobody listens. A signal handler can
// reach nothing but what the process holds in common: this is the one such value of the program.
std::atomic<int> listening_latch{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void raise_latch(int) {
  const int saved = errno;
  const int fd = listening_latch.load();
  // The pipe's write end does not block: once a byte is in, a full pipe changes nothing.
  if (fd >= 0) (void)::write(fd, "!", 1);
  errno = saved;
}

}  // namespace

bool StopSignal::raised() const noexcept {
  if (fd_ < 0) return false;
  pollfd watched{fd_, POLLIN, 0};
  while (true) {
    const int ready = ::poll(&watched, 1, 0);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return false;
  }
}

std::expected<Polled, IoError> poll_beside_stop(int fd, short events, StopSignal stop, int timeout_ms) {
  pollfd watched[2] = {{fd, events, 0}, {stop.fd(), POLLIN, 0}};
  while (::poll(watched, 2, timeout_ms) < 0) {
    if (errno != EINTR) return std::unexpected(IoError::from_errno(errno));
  }
  return Polled{.ready = watched[0].revents != 0, .stopped = watched[1].revents != 0};
}

std::expected<InterruptLatch::Listening, std::string> InterruptLatch::listen() {
  if (read_end_.get() < 0) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(IoError::from_errno(errno).text());
    read_end_ = FileDescriptor(ends[0]);
    write_end_ = FileDescriptor(ends[1]);
  }
  // A new listener hears a new run: an interrupt that an earlier listener heard is forgotten.
  char drained[64];
  while (::read(read_end_.get(), drained, sizeof drained) > 0) {
  }
  int expected = -1;
  if (!listening_latch.compare_exchange_strong(expected, write_end_.get())) {
    return std::unexpected(std::string("another listener hears the interrupt already"));
  }
  struct sigaction action {};
  action.sa_handler = raise_latch;
  // System calls under way go on after the handler: every wait that must end on the interrupt
  // polls the latch, and the libraries beneath the command need not expect EINTR.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  struct sigaction earlier {};
  if (::sigaction(SIGINT, &action, &earlier) != 0) {
    const int error = errno;
    listening_latch.store(-1);
    return std::unexpected(IoError::from_errno(error).text());
  }
  return Listening(earlier);
}

InterruptLatch::Listening::Listening(Listening&& other) noexcept
    : earlier_(other.earlier_), active_(std::exchange(other.active_, false)) {}

InterruptLatch::Listening::~Listening() {
  if (!active_) return;
  ::sigaction(SIGINT, &earlier_, nullptr);
  listening_latch.store(-1);
}

}  // namespace quenlor::platform
