#pragma once
// Task<T>: the coroutine type of the whole program's async code.
//
// A Task is lazy (it starts when it is awaited or run) and owns its coroutine frame. Dropping a
// Task that has not finished destroys the frame where it stands, and with it every awaiter it is
// suspended in: the awaiters of the runtime cancel their timer, socket wait or HTTP transfer in
// their destructors. So "the command's work is dropped" is simply the destruction of its Task.
//
// `race` runs two tasks at once on the current thread and keeps the first to finish (the other is
// dropped); `join` runs two tasks at once and waits for both. Neither starts a thread.
//
// This header holds no Boost.Asio: code that only awaits tasks stays cheap to compile.

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace quenlor::platform {

template <class T = void>
class Task;

namespace detail {

// Where a finished task hands control: the coroutine that awaits it, or a notifier of a
// combinator (`race`, `join`), which answers the coroutine to resume (or a no-op one).
struct TaskLink {
  std::coroutine_handle<> continuation;
  std::coroutine_handle<> (*notify)(void* context) = nullptr;
  void* context = nullptr;
};

struct FinalAwaiter {
  bool await_ready() const noexcept { return false; }
  template <class Promise>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) const noexcept {
    TaskLink& link = self.promise().link;
    if (link.notify != nullptr) return link.notify(link.context);
    if (link.continuation) return link.continuation;
    return std::noop_coroutine();
  }
  void await_resume() const noexcept {}
};

class PromiseBase {
public:
  std::suspend_always initial_suspend() const noexcept { return {}; }
  FinalAwaiter final_suspend() const noexcept { return {}; }
  void unhandled_exception() noexcept { error_ = std::current_exception(); }

  TaskLink link;

protected:
  void rethrow_if_failed() const {
    if (error_) std::rethrow_exception(error_);
  }

private:
  std::exception_ptr error_;
};

template <class T>
class Promise : public PromiseBase {
public:
  Task<T> get_return_object() noexcept;

  template <class U = T>
  requires std::is_convertible_v<U&&, T>
  void return_value(U&& value) noexcept(std::is_nothrow_constructible_v<T, U&&>) {
    value_.emplace(std::forward<U>(value));
  }

  T take() {
    rethrow_if_failed();
    return std::move(*value_);
  }

private:
  std::optional<T> value_;
};

template <>
class Promise<void> : public PromiseBase {
public:
  Task<void> get_return_object() noexcept;
  void return_void() const noexcept {}
  void take() const { rethrow_if_failed(); }
};

// The value a task of T gives to `race` and `join`: T itself, or std::monostate for void.
template <class T>
using Outcome = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
  using promise_type = detail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle handle) noexcept : handle_(handle) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool done() const noexcept { return handle_ && handle_.done(); }

  auto operator co_await() && noexcept {
    struct Awaiter {
      Handle handle;
      bool await_ready() const noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
        handle.promise().link.continuation = caller;
        return handle;
      }
      T await_resume() { return handle.promise().take(); }
    };
    return Awaiter{handle_};
  }

  // For the runtime and the combinators: run the task without an awaiting coroutine. `link`
  // decides what happens when it finishes; `result` may be called once it is done.
  void start(detail::TaskLink link) {
    handle_.promise().link = link;
    handle_.resume();
  }
  T result() { return handle_.promise().take(); }

private:
  void reset() noexcept {
    if (handle_) std::exchange(handle_, {}).destroy();
  }

  Handle handle_;
};

template <class T>
Task<T> detail::Promise<T>::get_return_object() noexcept {
  return Task<T>{std::coroutine_handle<Promise<T>>::from_promise(*this)};
}

inline Task<void> detail::Promise<void>::get_return_object() noexcept {
  return Task<void>{std::coroutine_handle<Promise<void>>::from_promise(*this)};
}

namespace detail {

template <class T>
Outcome<T> take_outcome(Task<T>& task) {
  if constexpr (std::is_void_v<T>) {
    task.result();
    return std::monostate{};
  } else {
    return task.result();
  }
}

// Runs two tasks side by side. `Mode::first` resumes the awaiting coroutine as soon as one of
// them finishes; `Mode::both` once both have. The tasks are owned by the awaiter, so they are
// dropped with it: a loser of a race, or both branches when the awaiting coroutine is dropped.
enum class PairMode { first, both };

template <PairMode mode, class A, class B>
class PairAwaiter {
public:
  PairAwaiter(Task<A> a, Task<B> b) : a_(std::move(a)), b_(std::move(b)) {}
  PairAwaiter(const PairAwaiter&) = delete;
  PairAwaiter& operator=(const PairAwaiter&) = delete;

  bool await_ready() const noexcept { return false; }

  bool await_suspend(std::coroutine_handle<> caller) {
    caller_ = caller;
    a_.start(TaskLink{{}, &PairAwaiter::finished_a, this});
    if (ready()) return false;
    b_.start(TaskLink{{}, &PairAwaiter::finished_b, this});
    if (ready()) return false;
    suspended_ = true;
    return true;
  }

  auto await_resume() {
    if constexpr (mode == PairMode::first) {
      using Result = std::variant<Outcome<A>, Outcome<B>>;
      if (winner_ == 0) return Result{std::in_place_index<0>, take_outcome(a_)};
      return Result{std::in_place_index<1>, take_outcome(b_)};
    } else {
      auto first = take_outcome(a_);
      return std::pair<Outcome<A>, Outcome<B>>{std::move(first), take_outcome(b_)};
    }
  }

private:
  bool ready() const {
    if constexpr (mode == PairMode::first) return winner_ >= 0;
    return finished_ == 2;
  }

  std::coroutine_handle<> finished(int which) {
    ++finished_;
    if (winner_ < 0) winner_ = which;
    // While `await_suspend` is still starting the branches it resumes nobody: it answers
    // "don't suspend" itself. A branch finishing after a race is decided resumes nobody either.
    if (!suspended_ || !ready() || resumed_) return std::noop_coroutine();
    resumed_ = true;
    return caller_;
  }
  static std::coroutine_handle<> finished_a(void* self) { return static_cast<PairAwaiter*>(self)->finished(0); }
  static std::coroutine_handle<> finished_b(void* self) { return static_cast<PairAwaiter*>(self)->finished(1); }

  Task<A> a_;
  Task<B> b_;
  std::coroutine_handle<> caller_;
  int winner_ = -1;
  int finished_ = 0;
  bool suspended_ = false;
  bool resumed_ = false;
};

}  // namespace detail

// Runs `a` and `b` at once and returns the outcome of the first to finish (index 0 for `a`, 1
// for `b`); the other is dropped where it stands. `a` is started first, and when it finishes
// without suspending, `b` is never started.
template <class A, class B>
Task<std::variant<detail::Outcome<A>, detail::Outcome<B>>> race(Task<A> a, Task<B> b) {
  co_return co_await detail::PairAwaiter<detail::PairMode::first, A, B>(std::move(a), std::move(b));
}

// Runs `a` and `b` at once and returns both outcomes when both have finished.
template <class A, class B>
Task<std::pair<detail::Outcome<A>, detail::Outcome<B>>> join(Task<A> a, Task<B> b) {
  co_return co_await detail::PairAwaiter<detail::PairMode::both, A, B>(std::move(a), std::move(b));
}

}  // namespace quenlor::platform
