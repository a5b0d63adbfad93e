/*
 * Reads the standard library's wall and steady clocks and sleeps on the runtime's timer, behind
 * the interfaces that tests replace.
 */
#include "platform/runtime_clock.h"

namespace quenlor::platform {

std::uint64_t unix_seconds(const Clock& clock) {
  const auto since_epoch = clock.wall_now().time_since_epoch();
  // Before the epoch gives 0; later readings truncate, so 1.9 s gives 1.
  if (since_epoch.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

std::chrono::system_clock::time_point SystemClock::wall_now() const { return std::chrono::system_clock::now(); }

std::chrono::steady_clock::time_point SystemClock::steady_now() const { return std::chrono::steady_clock::now(); }

Task<void> RuntimeSleeper::sleep(std::chrono::milliseconds duration) { return runtime_.sleep(duration); }

}  // namespace quenlor::platform
