#pragma once
// The interrupt heard by a runtime outside any wait, as when SIGINT comes while a command holds
// its thread (a store's read, a file being replaced): the runtime's latch is raised and stays so
// until its next listener. Code run on the runtime afterwards sees `interrupt_heard()`.

#include <csignal>

#include "platform/runtime.h"

namespace quenlor::test {

namespace detail {

inline platform::Task<void> raise_interrupt(platform::Runtime& runtime) {
  // The listener exists by now: the race set up its first branch before this one.
  std::raise(SIGINT);
  co_await runtime.sleep(std::chrono::hours(1));
}

}  // namespace detail

inline void hear_interrupt(platform::Runtime& runtime) {
  (void)runtime.run(platform::race(runtime.interrupted(), detail::raise_interrupt(runtime)));
}

}  // namespace quenlor::test
