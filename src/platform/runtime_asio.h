#pragma once
// Internal to the platform layer: the Asio side of the Runtime. Included only by the few
// translation units that talk to Boost.Asio directly.

#include <memory>
#include <mutex>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "platform/runtime.h"

namespace quenlor::platform {

// Lets threads of `run_blocking` post their completion back to the loop, and finds out safely
// when the loop has gone away in the meantime.
class LoopMailbox {
public:
  explicit LoopMailbox(boost::asio::io_context& io) : io_(&io) {}

  template <class Fn>
  void post(Fn fn) {
    std::lock_guard lock(mutex_);
    if (io_ != nullptr) boost::asio::post(*io_, std::move(fn));
  }

  void close() {
    std::lock_guard lock(mutex_);
    io_ = nullptr;
  }

private:
  std::mutex mutex_;
  boost::asio::io_context* io_;
};

struct Runtime::Impl {
  boost::asio::io_context io{1};
  std::shared_ptr<LoopMailbox> mailbox = std::make_shared<LoopMailbox>(io);
  InterruptLatch interrupt;
};

}  // namespace quenlor::platform
