#pragma once
// A clock that reads a set time, and a sleeper that records each wait and moves that clock on
// instead of sleeping: tests assert waits without spending them.

#include <chrono>
#include <vector>

#include "platform/runtime_clock.h"

namespace quenlor::test {

class ManualClock final : public platform::Clock {
public:
  explicit ManualClock(std::chrono::system_clock::time_point wall =
                           std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)))
      : wall_(wall) {}

  std::chrono::system_clock::time_point wall_now() const override { return wall_; }
  std::chrono::steady_clock::time_point steady_now() const override { return steady_; }

  void advance(std::chrono::steady_clock::duration by) {
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
    steady_ += by;
  }
  void set_wall(std::chrono::system_clock::time_point wall) { wall_ = wall; }

private:
  std::chrono::system_clock::time_point wall_;
  std::chrono::steady_clock::time_point steady_{};
};

class RecordingSleeper final : public platform::Sleeper {
public:
  explicit RecordingSleeper(ManualClock& clock) : clock_(clock) {}

  platform::Task<void> sleep(std::chrono::milliseconds duration) override {
    waits.push_back(duration);
    clock_.advance(duration);
    co_return;
  }

  std::vector<std::chrono::milliseconds> waits;

private:
  ManualClock& clock_;
};

}  // namespace quenlor::test
