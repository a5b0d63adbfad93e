#pragma once
// The single-threaded async runtime: one Boost.Asio io_context on the calling thread.
//
// `Runtime::run` drives one Task to its end. Everything async in the program (timers, sockets,
// HTTP transfers, the interrupt signal) completes on that one thread; only `run_blocking` hands
// work to another thread, and its result comes back to this one.
//
// Objects made from a runtime (HTTP clients, listeners, mutexes, timers) must not outlive it.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/interrupt.h"
#include "platform/runtime_task.h"

namespace quenlor::platform {

class Runtime {
public:
  struct Impl;

  // Builds the runtime; the error text says why it could not be built.
  static std::expected<std::unique_ptr<Runtime>, std::string> create();

  explicit Runtime(std::unique_ptr<Impl> impl);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  // Runs `task` on this thread until it finishes and returns its value.
  template <class T>
  T run(Task<T> task) {
    task.start(detail::TaskLink{});
    drive([](void* t) { return static_cast<Task<T>*>(t)->done(); }, &task);
    return task.result();
  }

  // Completes after `duration` (a timer of the loop).
  Task<void> sleep(std::chrono::steady_clock::duration duration);

  // Completes when the process receives SIGINT, or at once when listening for it can't be set up.
  // The listener exists from the first resumption until the task finishes or is dropped; while it
  // exists, SIGINT does not end the process.
  Task<void> interrupted();

  // Whether SIGINT came while the latest listener of this runtime existed; it stays so after the
  // listener is gone, until another one is set up. Work that holds the loop's thread (a wait for
  // a keychain call, a file being replaced) asks this when it ends, since the loop could not hear
  // the signal meanwhile.
  bool interrupt_heard() const noexcept;
  // The same as a stop signal, for a wait on the loop's thread that must end on the interrupt.
  StopSignal interrupt_stop() const noexcept;

  // Completes when `fd` has something to read (bytes, the end of input or an error), so that a
  // read(2) of it then returns without blocking, while the loop goes on with everything else.
  // The descriptor's own modes are left alone: the wait is a poll(2) on a thread of its own, not
  // O_NONBLOCK, which a terminal shares with standard output and with the shell. Dropping the
  // waiting task ends that thread at once. When the wait can't be set up it completes at once,
  // and the read that follows blocks.
  Task<void> readable(int fd);

  // Runs `job` on a thread of its own and waits for its result without blocking the loop. When
  // the awaiting task is dropped, the wait is abandoned at once: the thread is left to finish
  // (or stay stuck, as in a lock wait) on its own and its result is thrown away. The error is the
  // reason a thread could not be started.
  template <class F>
  auto run_blocking(F job) -> Task<std::expected<detail::Outcome<std::invoke_result_t<F&>>, std::string>>;

  // Runs `fn` on the loop soon, never inside the caller.
  void post(std::move_only_function<void()> fn);

  Impl& impl() { return *impl_; }

private:
  void drive(bool (*done)(void*), void* context);
  Task<std::optional<std::string>> start_blocking(std::move_only_function<void()> job);

  std::unique_ptr<Impl> impl_;
};

template <class F>
auto Runtime::run_blocking(F job) -> Task<std::expected<detail::Outcome<std::invoke_result_t<F&>>, std::string>> {
  using R = std::invoke_result_t<F&>;
  auto result = std::make_shared<std::optional<detail::Outcome<R>>>();
  // A named function, not a temporary in the co_await operand: g++ 12 destroys such a temporary
  // lambda twice.
  std::move_only_function<void()> work = [job = std::move(job), result]() mutable {
    if constexpr (std::is_void_v<R>) {
      job();
      result->emplace();
    } else {
      result->emplace(job());
    }
  };
  std::optional<std::string> failed = co_await start_blocking(std::move(work));
  if (failed) co_return std::unexpected(std::move(*failed));
  co_return std::move(**result);
}

}  // namespace quenlor::platform
