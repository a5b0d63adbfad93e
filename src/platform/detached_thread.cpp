#include "platform/detached_thread.h"

#include <pthread.h>
#include <signal.h>

#include <exception>
#include <thread>

namespace quenlor::platform {

namespace {

// Blocks SIGINT in the calling thread while it lives; the thread's own mask is back afterwards.
class InterruptBlocked {
public:
  InterruptBlocked() {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, &earlier_);
  }
  InterruptBlocked(const InterruptBlocked&) = delete;
  InterruptBlocked& operator=(const InterruptBlocked&) = delete;
  ~InterruptBlocked() { pthread_sigmask(SIG_SETMASK, &earlier_, nullptr); }

private:
  sigset_t earlier_{};
};

}  // namespace

std::optional<std::string> start_detached(std::move_only_function<void()> job) {
  // A new thread starts with the mask of the thread that makes it.
  const InterruptBlocked blocked;
  try {
    std::thread(std::move(job)).detach();
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace quenlor::platform
