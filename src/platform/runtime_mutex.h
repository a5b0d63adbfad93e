#pragma once
// An async mutex for tasks on the runtime's thread: one holder at a time, waiters served in the
// order they came. A waiting task that is dropped leaves the queue; a task dropped after the lock
// was handed to it but before it ran passes the lock on.

#include <coroutine>
#include <deque>
#include <memory>

#include "platform/runtime.h"

namespace quenlor::platform {

class AsyncMutex {
public:
  // Releases the lock when dropped.
  class Guard {
  public:
    Guard() = default;
    explicit Guard(AsyncMutex* mutex) : mutex_(mutex) {}
    Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { release(); }

    void release();

  private:
    AsyncMutex* mutex_ = nullptr;
  };

  explicit AsyncMutex(Runtime& runtime) : runtime_(runtime) {}
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  Task<Guard> lock();
  bool locked() const { return locked_; }

private:
  struct Waiter {
    std::coroutine_handle<> handle;
    bool granted = false;
  };
  class WaitAwaiter;

  void unlock();

  Runtime& runtime_;
  std::deque<std::shared_ptr<Waiter>> queue_;
  bool locked_ = false;
};

}  // namespace quenlor::platform
