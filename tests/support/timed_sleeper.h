#pragma once
// A sleeper whose waits run on the runtime's timers at a rate the test chooses.

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "platform/runtime.h"
#include "platform/runtime_clock.h"

namespace quenlor::test {

// Sleeps on the runtime's timers for as long as `real` says for each wait asked (a negative
// duration: never), and records every wait asked.
class TimedSleeper final : public platform::Sleeper {
public:
  using Rule = std::function<std::chrono::milliseconds(std::chrono::milliseconds asked)>;
  TimedSleeper(platform::Runtime& runtime, Rule real) : runtime_(runtime), real_(std::move(real)) {}

  platform::Task<void> sleep(std::chrono::milliseconds duration) override {
    waits.push_back(duration);
    const auto real = real_(duration);
    co_await runtime_.sleep(real.count() < 0 ? std::chrono::hours(24) : real);
  }

  std::vector<std::chrono::milliseconds> waits;

private:
  platform::Runtime& runtime_;
  Rule real_;
};

}  // namespace quenlor::test
