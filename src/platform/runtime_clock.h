#pragma once
// The clock and the sleeper, behind interfaces so that tests can read a set time and see every
// wait without sleeping.

#include <chrono>
#include <cstdint>

#include "platform/runtime.h"

namespace quenlor::platform {

class Clock {
public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point wall_now() const = 0;
  virtual std::chrono::steady_clock::time_point steady_now() const = 0;
};

class Sleeper {
public:
  virtual ~Sleeper() = default;
  virtual Task<void> sleep(std::chrono::milliseconds duration) = 0;
};

// Whole seconds since the Unix epoch by `clock`; 0 when it reads earlier than the epoch.
std::uint64_t unix_seconds(const Clock& clock);

class SystemClock final : public Clock {
public:
  std::chrono::system_clock::time_point wall_now() const override;
  std::chrono::steady_clock::time_point steady_now() const override;
};

// Sleeps on the runtime's timers.
class RuntimeSleeper final : public Sleeper {
public:
  explicit RuntimeSleeper(Runtime& runtime) : runtime_(runtime) {}
  Task<void> sleep(std::chrono::milliseconds duration) override;

private:
  Runtime& runtime_;
};

}  // namespace quenlor::platform
