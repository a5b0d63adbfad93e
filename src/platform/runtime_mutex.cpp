#include "platform/runtime_mutex.h"

#include <algorithm>

namespace quenlor::platform {

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    release();
    mutex_ = std::exchange(other.mutex_, nullptr);
  }
  return *this;
}

void AsyncMutex::Guard::release() {
  if (mutex_ != nullptr) std::exchange(mutex_, nullptr)->unlock();
}

class AsyncMutex::WaitAwaiter {
public:
  WaitAwaiter(AsyncMutex& mutex, std::shared_ptr<Waiter> waiter) : mutex_(mutex), waiter_(std::move(waiter)) {}
  WaitAwaiter(const WaitAwaiter&) = delete;
  WaitAwaiter& operator=(const WaitAwaiter&) = delete;

  ~WaitAwaiter() {
    if (!waiter_->granted) {
      std::erase(mutex_.queue_, waiter_);
    } else if (waiter_->handle) {
      // The lock was handed over but this task never ran with it: hand it on.
      waiter_->handle = {};
      mutex_.unlock();
    }
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> caller) { waiter_->handle = caller; }
  void await_resume() const noexcept {}

private:
  AsyncMutex& mutex_;
  std::shared_ptr<Waiter> waiter_;
};

Task<AsyncMutex::Guard> AsyncMutex::lock() {
  if (!locked_) {
    locked_ = true;
    co_return Guard(this);
  }
  auto waiter = std::make_shared<Waiter>();
  queue_.push_back(waiter);
  co_await WaitAwaiter(*this, waiter);
  co_return Guard(this);
}

void AsyncMutex::unlock() {
  if (queue_.empty()) {
    locked_ = false;
    return;
  }
  // The lock stays taken and passes to the first waiter, which runs from the loop, not from
  // inside whoever released it.
  std::shared_ptr<Waiter> next = queue_.front();
  queue_.pop_front();
  next->granted = true;
  runtime_.post([next] {
    if (next->handle) std::exchange(next->handle, {}).resume();
  });
}

}  // namespace quenlor::platform
