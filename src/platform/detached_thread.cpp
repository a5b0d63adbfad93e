#include "platform/detached_thread.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <thread>

namespace quenlor::platform {

std::optional<std::string> start_detached(std::move_only_function<void()> job) {
  // A new thread starts with the mask of the thread that makes it: block SIGINT for the moment
  // of its making, then give this thread its own mask back.
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigset_t earlier;
  pthread_sigmask(SIG_BLOCK, &interrupt, &earlier);
  std::optional<std::string> failed;
  try {
    std::thread(std::move(job)).detach();
  } catch (const std::system_error& e) {
    failed = e.what();
  }
  pthread_sigmask(SIG_SETMASK, &earlier, nullptr);
  return failed;
}

}  // namespace quenlor::platform
