#pragma once
// The interrupt (SIGINT: Ctrl-C at a terminal) as the command hears it.
//
// While an interrupt listener exists, SIGINT does not end the process: the signal's handler
// raises a latch, which stays raised. Whatever the command's thread is doing, the interrupt is
// seen: the runtime's loop watches the latch's descriptor (a wait on the loop, for a child among
// them, is dropped the moment the signal comes); a wait that holds the thread itself (for a lock,
// for input, for a keychain call made on a thread of its own, for room in a full output stream)
// polls the descriptor beside what it waits for and is left at once; and a call that cannot be
// left (a file being replaced) asks the latch once it has returned.

#include <signal.h>

#include <expected>
#include <string>

#include "platform/files.h"

namespace quenlor::platform {

// What a wait polls to learn that it should stop: a descriptor that turns readable once the stop
// is raised, and stays readable.
class StopSignal {
public:
  StopSignal() = default;  // one that is never raised
  explicit StopSignal(int fd) noexcept : fd_(fd) {}

  // The descriptor to poll for reading; -1 for a signal that is never raised.
  int fd() const noexcept { return fd_; }
  bool raised() const noexcept;

private:
  int fd_ = -1;
};

// What a wait for a descriptor beside a stop signal saw; both can hold at once, and the caller
// says which wins.
struct Polled {
  bool ready = false;    // the descriptor has an event asked for, or an error or hang-up
  bool stopped = false;  // the stop signal is raised, or can't be polled any more
};

// Waits until `fd` has one of `events` or `stop` is raised, for at most `timeout_ms`
// milliseconds (-1: as long as it takes). A signal handled meanwhile does not end the wait.
std::expected<Polled, IoError> poll_beside_stop(int fd, short events, StopSignal stop, int timeout_ms);

// The latch that SIGINT raises: a pipe that the handler writes a byte to, read only to lower the
// latch when a new listener starts.
class InterruptLatch {
public:
  InterruptLatch() = default;
  InterruptLatch(const InterruptLatch&) = delete;
  InterruptLatch& operator=(const InterruptLatch&) = delete;

  // Stops SIGINT from ending the process while the returned guard lives: the signal raises this
  // latch instead. The latch is lowered first: each listener hears an interrupt of its own. One
  // listener at a time in a process. The error says why it could not be set up.
  class Listening;
  std::expected<Listening, std::string> listen();

  // Whether the interrupt came while the latest listener listened; it stays so after it is gone.
  bool raised() const noexcept { return stop().raised(); }
  // The latch as a stop signal for waits; never raised before the first `listen`.
  StopSignal stop() const noexcept { return StopSignal(read_end_.get()); }

private:
  FileDescriptor read_end_{-1};
  FileDescriptor write_end_{-1};
};

class InterruptLatch::Listening {
public:
  Listening(Listening&& other) noexcept;
  Listening& operator=(Listening&&) = delete;
  Listening(const Listening&) = delete;
  ~Listening();  // SIGINT has its earlier action again

private:
  friend class InterruptLatch;
  explicit Listening(const struct sigaction& earlier) : earlier_(earlier), active_(true) {}

  struct sigaction earlier_ {};
  bool active_ = false;
};

}  // namespace quenlor::platform
