#include "platform/runtime.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <exception>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include "platform/detached_thread.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/runtime_asio.h"
#include "platform/runtime_awaiter.h"

namespace quenlor::platform {

namespace asio = boost::asio;
using boost::system::error_code;

std::expected<std::unique_ptr<Runtime>, std::string> Runtime::create() {
  try {
    return std::make_unique<Runtime>(std::make_unique<Impl>());
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

Runtime::Runtime(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Runtime::~Runtime() {
  // Threads of abandoned blocking jobs may still finish later; they must find no loop to post to.
  impl_->mailbox->close();
}

void Runtime::drive(bool (*done)(void*), void* context) {
  auto work = asio::make_work_guard(impl_->io);
  while (!done(context)) {
    if (impl_->io.run_one() == 0) impl_->io.restart();
  }
}

void Runtime::post(std::move_only_function<void()> fn) {
  // Asio handlers must be copyable; the shared holder makes a move-only function one.
  asio::post(impl_->io, [fn = std::make_shared<std::move_only_function<void()>>(std::move(fn))] { (*fn)(); });
}

Task<void> Runtime::sleep(std::chrono::steady_clock::duration duration) {
  asio::steady_timer timer(impl_->io, duration);
  co_await detail::wait_for<error_code>(
      [&timer](detail::Completer<error_code> done) { timer.async_wait([done](error_code ec) { done(ec); }); });
}

Task<void> Runtime::interrupted() {
  auto listening = impl_->interrupt.listen();
  if (!listening) co_return;
  // A copy of the latch's descriptor for the loop to watch; it is closed with the wait.
  const int copy = ::fcntl(impl_->interrupt.stop().fd(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) co_return;
  asio::posix::stream_descriptor latch(impl_->io, copy);
  co_await detail::wait_for<error_code>([&latch](detail::Completer<error_code> done) {
    latch.async_wait(asio::posix::stream_descriptor::wait_read, [done](error_code result) { done(result); });
  });
}

bool Runtime::interrupt_heard() const noexcept { return impl_->interrupt.raised(); }

StopSignal Runtime::interrupt_stop() const noexcept { return impl_->interrupt.stop(); }

Task<void> Runtime::readable(int fd) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) co_return;
  // Goes with this frame, also when the task is dropped: its read end then turns readable, the
  // poll ends, and its thread.
  FileDescriptor stop(ends[1]);
  auto wait = [fd, woken_by = FileDescriptor(ends[0])] {
    (void)poll_beside_stop(fd, POLLIN, StopSignal(woken_by.get()), -1);
  };
  (void)co_await run_blocking(std::move(wait));
}

Task<std::optional<std::string>> Runtime::start_blocking(std::move_only_function<void()> job) {
  using Result = std::optional<std::string>;
  auto mailbox = impl_->mailbox;
  co_return co_await detail::wait_for<Result>([&](detail::Completer<Result> done) {
    auto failed = start_detached([job = std::move(job), mailbox, done]() mutable {
      job();
      mailbox->post([done] { done(std::nullopt); });
    });
    if (failed) asio::post(impl_->io, [done, text = std::move(*failed)] { done(text); });
  });
}

}  // namespace quenlor::platform
