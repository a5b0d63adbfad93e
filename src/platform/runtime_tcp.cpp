#include "platform/runtime_tcp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <system_error>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "platform/runtime_asio.h"
#include "platform/runtime_awaiter.h"

namespace quenlor::platform {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// The system's text for an errno value, used for failures of the raw socket calls.
std::string system_text(int error) { return std::system_category().message(error); }

// Cancels what is still pending on a socket when the task waiting on it is dropped, so that
// Asio never reads into, or writes from, the memory of a dropped task afterwards.
template <class IoObject>
class CancelIfDropped {
public:
  explicit CancelIfDropped(IoObject& object) : object_(object) {}
  CancelIfDropped(const CancelIfDropped&) = delete;
  CancelIfDropped& operator=(const CancelIfDropped&) = delete;
  // Asio then calls the cancelled handler with operation_aborted; by then the awaiter has detached
  // its coroutine, so the Completer resumes nobody.
  ~CancelIfDropped() {
    if (pending_) {
      error_code ignored;
      object_.cancel(ignored);
    }
  }
  // Called once the wait has completed, so the guard's destructor leaves the socket alone.
  void finished() { pending_ = false; }

private:
  IoObject& object_;
  bool pending_ = true;
};

}  // namespace

struct LoopbackConnection::Impl {
  explicit Impl(asio::io_context& io) : socket(io) {}
  tcp::socket socket;
};

struct LoopbackListener::Impl {
  Impl(asio::io_context& io, Runtime& rt) : runtime(rt), acceptor(io) {}
  // Kept so that accept can put each new connection on the same loop.
  Runtime& runtime;
  tcp::acceptor acceptor;
  // The port actually bound, read back after listen; it differs from the requested one when that
  // was 0.
  std::uint16_t port = 0;
};

LoopbackConnection::LoopbackConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LoopbackConnection::LoopbackConnection(LoopbackConnection&&) noexcept = default;
LoopbackConnection& LoopbackConnection::operator=(LoopbackConnection&&) noexcept = default;
LoopbackConnection::~LoopbackConnection() = default;

Task<std::expected<std::size_t, std::string>> LoopbackConnection::read_some(std::span<char> buffer) {
  using Result = std::pair<error_code, std::size_t>;
  tcp::socket& socket = impl_->socket;
  CancelIfDropped guard(socket);
  auto [ec, n] = co_await detail::wait_for<Result>([&](detail::Completer<Result> done) {
    socket.async_read_some(asio::buffer(buffer.data(), buffer.size()), [done](error_code e, std::size_t got) {
      done({e, got});
    });
  });
  guard.finished();
  // The peer's orderly close arrives as the eof error and becomes a read of 0 bytes.
  if (ec == asio::error::eof) co_return 0;
  if (ec) co_return std::unexpected(ec.message());
  co_return n;
}

Task<std::expected<void, std::string>> LoopbackConnection::write_all(std::string_view bytes) {
  tcp::socket& socket = impl_->socket;
  CancelIfDropped guard(socket);
  // async_write keeps writing until every byte is out or an error stops it; only the error is
  // kept, not the count written.
  error_code ec = co_await detail::wait_for<error_code>([&](detail::Completer<error_code> done) {
    asio::async_write(socket, asio::buffer(bytes.data(), bytes.size()),
                      [done](error_code e, std::size_t) { done(e); });
  });
  guard.finished();
  if (ec) co_return std::unexpected(ec.message());
  co_return std::expected<void, std::string>{};
}

void LoopbackConnection::shutdown_send() {
  error_code ignored;
  impl_->socket.shutdown(tcp::socket::shutdown_send, ignored);
}

std::expected<LoopbackListener, std::string> LoopbackListener::bind(Runtime& runtime, std::uint16_t port) {
  // Opened by hand so that the socket is close-on-exec from its first moment.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected(system_text(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    // errno is saved first, since close may overwrite it.
    int error = errno;
    ::close(fd);
    return std::unexpected(system_text(error));
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  std::uint16_t bound_port = port;
  // With port 0 the system chose the port, so it is read back; if getsockname fails, the requested
  // port is kept.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0) bound_port = ntohs(bound.sin_port);

  auto impl = std::make_unique<Impl>(runtime.impl().io, runtime);
  error_code ec;
  // The descriptor stays non-blocking, which accept relies on: accept4 on it returns EAGAIN
  // instead of blocking the loop's thread.
  impl->acceptor.assign(tcp::v4(), fd, ec);
  if (ec) {
    ::close(fd);
    return std::unexpected(ec.message());
  }
  impl->port = bound_port;
  return LoopbackListener(std::move(impl));
}

LoopbackListener::LoopbackListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LoopbackListener::LoopbackListener(LoopbackListener&&) noexcept = default;
LoopbackListener& LoopbackListener::operator=(LoopbackListener&&) noexcept = default;
LoopbackListener::~LoopbackListener() = default;

std::uint16_t LoopbackListener::port() const { return impl_->port; }

Task<std::expected<LoopbackConnection, std::string>> LoopbackListener::accept() {
  tcp::acceptor& acceptor = impl_->acceptor;
  for (;;) {
    // accept4 keeps close-on-exec; a wait is armed only after the queue was found empty.
    int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      auto connection = std::make_unique<LoopbackConnection::Impl>(impl_->runtime.impl().io);
      error_code ec;
      connection->socket.assign(tcp::v4(), fd, ec);
      if (ec) {
        ::close(fd);
        co_return std::unexpected(ec.message());
      }
      co_return LoopbackConnection(std::move(connection));
    }
    int error = errno;
    // A signal interrupted accept4; it is simply tried again.
    if (error == EINTR) continue;
    static_assert(EWOULDBLOCK == EAGAIN, "one number for a socket with nothing to accept yet");
    // Any error but an empty queue ends the call with the system's text; EAGAIN falls through to a
    // wait.
    if (error != EAGAIN) co_return std::unexpected(system_text(error));
    CancelIfDropped guard(acceptor);
    // Waits only for the listening socket to turn readable, without accepting anything; accept4
    // then takes the connection.
    error_code ec = co_await detail::wait_for<error_code>([&](detail::Completer<error_code> done) {
      acceptor.async_wait(tcp::acceptor::wait_read, [done](error_code e) { done(e); });
    });
    guard.finished();
    // A failed or cancelled wait ends the call; otherwise the loop goes round to accept4, which
    // may find the queue empty and wait again.
    if (ec) co_return std::unexpected(ec.message());
  }
}

}  // namespace quenlor::platform
