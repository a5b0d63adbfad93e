#pragma once
// SIGINT and SIGTERM as the way to stop a server program: from construction on they are blocked
// in the constructing thread and in every thread it starts afterwards, so only `wait` sees them.
// Construct before starting any thread.

#include <pthread.h>

#include <csignal>

namespace quenlor::test {

class StopSignals {
public:
  StopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  }

  // Returns once SIGINT or SIGTERM has come.
  void wait() const {
    int received = 0;
    sigwait(&signals_, &received);
  }

private:
  sigset_t signals_{};
};

}  // namespace quenlor::test
