#pragma once
// Internal: the awaiter that suspends a coroutine until a callback-style operation completes.
//
// The operation gets a Completer; calling it resumes the waiting coroutine with a value. When the
// coroutine is dropped first, the awaiter's destructor detaches it, so a late completion (such as
// an Asio handler called with operation_aborted) resumes nobody. Cancelling the operation itself
// is the job of the object that owns it (a timer, a socket, a transfer), dropped with the frame.

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace quenlor::platform::detail {

template <class R>
struct CompletionSlot {
  std::coroutine_handle<> waiter;
  std::optional<R> value;
};

template <class R>
class Completer {
public:
  explicit Completer(std::shared_ptr<CompletionSlot<R>> slot) : slot_(std::move(slot)) {}

  // Resumes the waiting coroutine, inline, with `value`; does nothing when nobody waits any more.
  void operator()(R value) const {
    if (!slot_->waiter) return;
    slot_->value.emplace(std::move(value));
    std::exchange(slot_->waiter, {}).resume();
  }

private:
  std::shared_ptr<CompletionSlot<R>> slot_;
};

// `Start` is called once, when the coroutine suspends, with the Completer of this wait.
template <class R, class Start>
class OpAwaiter {
public:
  explicit OpAwaiter(Start start) : start_(std::move(start)) {}
  OpAwaiter(const OpAwaiter&) = delete;
  OpAwaiter& operator=(const OpAwaiter&) = delete;
  ~OpAwaiter() { slot_->waiter = {}; }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> caller) {
    slot_->waiter = caller;
    start_(Completer<R>(slot_));
  }
  R await_resume() { return std::move(*slot_->value); }

private:
  std::shared_ptr<CompletionSlot<R>> slot_ = std::make_shared<CompletionSlot<R>>();
  Start start_;
};

template <class R, class Start>
OpAwaiter<R, Start> wait_for(Start start) {
  return OpAwaiter<R, Start>(std::move(start));
}

}  // namespace quenlor::platform::detail
