/*
 * Serves HTTP/1.1 on one io_context thread, with all shared state in an Impl guarded by one mutex.
 * The constructor binds a system-picked loopback port and spawns `accept_all`. `accept_all` counts
 * each connection and spawns `serve` for it. `serve` reads requests in a loop and gets a Reply
 * from `Impl::answer`, which takes a queued reply first, then the handler, then a 404. `serve`
 * then waits on the reply's gate, if any, and writes the reply or acts out its fault. The
 * `changed` condition is signalled when requests are recorded or connections close, and
 * `wait_until_idle` waits on it.
 */
#include "fake_service.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>

#include "base/ascii.h"

namespace quenlor::test {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// Awaited operations yield an (error_code, result) tuple instead of throwing, so each caller
// checks the code itself.
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

}  // namespace

std::string_view RecordedRequest::path() const {
  std::string_view t = target;
  // With no '?', `find` gives npos and `substr` keeps the whole target; "/things?q=a" gives
  // "/things".
  return t.substr(0, t.find('?'));
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // A linear scan in the order the headers were sent, so a repeated header yields its first
    // value.
    if (base::equals_ignoring_ascii_case(key, name)) return value;
  }
  return std::nullopt;
}

Reply::Reply(int status_code, std::string body_text, std::string content_type)
    : status(status_code), body(std::make_shared<const std::string>(std::move(body_text))) {
  // An empty content type adds no Content-Type header, which is what `redirect` relies on.
  if (!content_type.empty()) headers.emplace_back("Content-Type", std::move(content_type));
}

Reply Reply::json(int status, std::string json_text) {
  return Reply(status, std::move(json_text), "application/json");
}

Reply Reply::text(int status, std::string text) { return Reply(status, std::move(text), "text/plain"); }

Reply Reply::events(const std::vector<std::string>& data) {
  std::string body;
  // For example, {"a","b"} becomes "data: a\n\ndata: b\n\n".
  for (const std::string& d : data) body += "data: " + d + "\n\n";
  return Reply(200, std::move(body), "text/event-stream");
}

Reply Reply::redirect(int status, std::string location) {
  Reply reply(status, "", "");
  reply.headers.emplace_back("Location", std::move(location));
  return reply;
}

Reply Reply::failing(Fault fault) {
  // A 64-byte body, so the half-body faults send 32 of its bytes.
  Reply reply(200, std::string(64, 'x'), "text/plain");
  reply.fault = fault;
  return reply;
}

Reply& Reply::with_header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

Reply& Reply::after(std::shared_ptr<Gate> g) {
  gate = std::move(g);
  return *this;
}

Reply& Reply::closing() {
  close = true;
  return *this;
}

struct FakeService::Impl {
  struct Route {
    std::deque<Reply> queue;
    Handler handler;
  };

  // Shared state, guarded by `mutex`.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  // `script` and `handle` create a route with `operator[]`, so one route can hold both a queue and
  // a handler.
  std::map<std::pair<std::string, std::string>, Route> routes;
  std::vector<RecordedRequest> recorded;
  std::function<void(const RecordedRequest&)> observer;
  std::size_t accepted = 0;
  // `accepted` only grows. `open` rises in `accept_all` and falls when a connection's
  // `OpenConnection` is destroyed.
  std::size_t open = 0;

  // The loop and what lives on it; destroyed first, while the state above is still there.
  std::unique_ptr<asio::io_context> io = std::make_unique<asio::io_context>(1);
  std::unique_ptr<tcp::acceptor> acceptor = std::make_unique<tcp::acceptor>(*io);
  std::uint16_t port = 0;
  std::thread thread;

  // The acceptor refers to the io_context, so it is reset before the context.
  ~Impl() {
    acceptor.reset();
    io.reset();
  }

  // The request is recorded before any route lookup, so even 404 answers appear in `requests()`.
  // The observer, handler and reply are copied out under the lock and used after it is released.
  // This lets them call back into the service, for example to script a reply or open a gate,
  // without deadlocking on the non-recursive mutex.
  Reply answer(RecordedRequest request) {
    std::function<void(const RecordedRequest&)> watcher;
    Handler handler;
    std::optional<Reply> reply;
    {
      std::lock_guard lock(mutex);
      recorded.push_back(request);
      watcher = observer;
      auto route = routes.find({request.method, std::string(request.path())});
      if (route != routes.end()) {
        if (!route->second.queue.empty()) {
          reply = std::move(route->second.queue.front());
          route->second.queue.pop_front();
        } else {
          handler = route->second.handler;
        }
      }
    }
    // Wakes waiters, which re-check `open == 0`; a new request alone does not satisfy them.
    changed.notify_all();
    if (watcher) watcher(request);
    if (reply) return std::move(*reply);
    if (handler) return handler(request);
    return Reply::json(404, R"({"error":"no route"})");
  }
};

namespace {

class GateOnLoop final : public Gate, public std::enable_shared_from_this<GateOnLoop> {
public:
  explicit GateOnLoop(asio::io_context& io) : io_(io) {}

  // Posting to the loop means `opened_` and `waiting_` are only touched on the service's thread.
  // `shared_from_this` keeps the gate alive until the posted work runs.
  void open() override {
    asio::post(io_, [self = shared_from_this()] {
      self->opened_ = true;
      // Cancelling completes each pending `async_wait` with an error, which `as_result` turns into
      // a normal return from `wait`.
      for (auto& timer : self->waiting_) timer->cancel();
      self->waiting_.clear();
    });
  }

  asio::awaitable<void> wait() {
    // A reply that reaches an already opened gate goes through at once.
    if (opened_) co_return;
    // A timer set to the maximum time point never expires, so only `open`'s cancel ends the wait.
    auto timer = std::make_shared<asio::steady_timer>(io_, asio::steady_timer::time_point::max());
    waiting_.push_back(timer);
    co_await timer->async_wait(as_result);
  }

private:
  asio::io_context& io_;
  bool opened_ = false;
  std::vector<std::shared_ptr<asio::steady_timer>> waiting_;
};

class OpenConnection {
public:
  explicit OpenConnection(FakeService::Impl& impl) : impl_(impl) {}
  OpenConnection(const OpenConnection&) = delete;
  OpenConnection& operator=(const OpenConnection&) = delete;
  // Runs however `serve` ends: on any return or when its frame is destroyed.
  ~OpenConnection() {
    {
      std::lock_guard lock(impl_.mutex);
      --impl_.open;
    }
    impl_.changed.notify_all();
  }

private:
  FakeService::Impl& impl_;
};

std::string head_of(const Reply& reply, bool closing) {
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " ";
  // Adds the standard reason phrase for the status, such as "Not Found" for 404.
  head += std::string_view(http::obsolete_reason(static_cast<http::status>(reply.status)));
  head += "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  // Always the full body size, even when only half the body is sent or none is sent for HEAD.
  head += "Content-Length: " + std::to_string(reply.body->size()) + "\r\n";
  if (closing) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

// Reads and drops whatever comes until the client closes the connection.
asio::awaitable<void> until_closed(tcp::socket& socket) {
  char sink[4096];
  for (;;) {
    auto [ec, n] = co_await socket.async_read_some(asio::buffer(sink), as_result);
    if (ec) co_return;
  }
}

asio::awaitable<void> serve(FakeService::Impl& impl, tcp::socket socket, int number) {
  OpenConnection counted(impl);
  boost::beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    // Lifts the parser's default body size limit, so large request bodies are accepted.
    parser.body_limit(boost::none);
    // `buffer` persists across loop turns, so bytes of a following request read together with this
    // one are kept for the next parse.
    auto [read_error, n] = co_await http::async_read(socket, buffer, parser, as_result);
    if (read_error) co_return;
    const auto& message = parser.get();

    RecordedRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    for (const auto& field : message) request.headers.emplace_back(field.name_string(), field.value());
    request.body = message.body();
    request.connection = number;
    const bool head_only = message.method() == http::verb::head;
    const bool keep_alive = message.keep_alive();

    Reply reply = impl.answer(std::move(request));
    // Suspends only this connection; the loop keeps serving others while the gate is closed.
    if (reply.gate) co_await static_cast<GateOnLoop&>(*reply.gate).wait();

    error_code ignored;
    if (reply.fault == Fault::stall) {
      co_await until_closed(socket);
      co_return;
    }
    if (reply.fault == Fault::close_before_answer) {
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      socket.close(ignored);
      co_return;
    }
    // Closes when the reply asks for it or the client did not ask to keep the connection alive.
    const bool closing = reply.close || !keep_alive;
    const std::string head = head_of(reply, closing);
    std::string_view body = *reply.body;
    if (reply.fault == Fault::close_mid_body || reply.fault == Fault::half_body) {
      // Halving 64 bytes sends 32, while Content-Length still announces 64.
      body = body.substr(0, body.size() / 2);
    } else if (head_only) {
      body = {};
    }
    // Head and body go out in one gathered write.
    const std::array wire{asio::buffer(head), asio::buffer(body)};
    auto [write_error, written] = co_await asio::async_write(socket, wire, as_result);
    if (write_error) co_return;
    if (reply.fault == Fault::half_body) {
      co_await until_closed(socket);
      co_return;
    }
    if (reply.fault == Fault::close_mid_body || closing) {
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      socket.close(ignored);
      co_return;
    }
  }
}

asio::awaitable<void> accept_all(FakeService::Impl& impl) {
  // Numbers are given with pre-increment, so the first connection is 1.
  int number = 0;
  for (;;) {
    auto [ec, socket] = co_await impl.acceptor->async_accept(as_result);
    // An accept error ends the loop, for example once the acceptor is closed.
    if (ec) co_return;
    {
      std::lock_guard lock(impl.mutex);
      ++impl.accepted;
      ++impl.open;
    }
    // Every connection runs on the same single-threaded loop, so connections interleave rather
    // than run in parallel.
    asio::co_spawn(*impl.io, serve(impl, std::move(socket), ++number), asio::detached);
  }
}

}  // namespace

FakeService::FakeService() : impl_(std::make_shared<Impl>()) {
  // Port 0 lets the system pick a port, and `local_endpoint` reads it back after `listen`.
  tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  impl_->acceptor->open(loopback.protocol());
  impl_->acceptor->bind(loopback);
  impl_->acceptor->listen();
  impl_->port = impl_->acceptor->local_endpoint().port();
  asio::co_spawn(*impl_->io, accept_all(*impl_), asio::detached);
  // The thread holds a raw Impl pointer; the destructor joins the thread before `impl_` is
  // released.
  impl_->thread = std::thread([impl = impl_.get()] { impl->io->run(); });
}

FakeService::~FakeService() {
  // `stop` makes `run` return, and `join` waits for that before Impl and its pending coroutines
  // are destroyed.
  impl_->io->stop();
  impl_->thread.join();
}

std::uint16_t FakeService::port() const { return impl_->port; }

std::string FakeService::url(std::string_view path_and_query) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(path_and_query);
}

void FakeService::script(std::string method, std::string path, Reply reply) {
  std::lock_guard lock(impl_->mutex);
  // Appends, so replies scripted for one route answer in the order they were scripted.
  impl_->routes[{std::move(method), std::move(path)}].queue.push_back(std::move(reply));
}

void FakeService::handle(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[{std::move(method), std::move(path)}].handler = std::move(handler);
}

void FakeService::observe(std::function<void(const RecordedRequest&)> observer) {
  std::lock_guard lock(impl_->mutex);
  impl_->observer = std::move(observer);
}

// The gate posts to this service's loop, and `serve` waits on it there.
std::shared_ptr<Gate> FakeService::gate() { return std::make_shared<GateOnLoop>(*impl_->io); }

std::vector<RecordedRequest> FakeService::requests() const {
  std::lock_guard lock(impl_->mutex);
  // Returns a copy, so callers can iterate without holding the mutex.
  return impl_->recorded;
}

std::size_t FakeService::connections_accepted() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted;
}

bool FakeService::wait_until_idle(std::chrono::milliseconds patience) const {
  std::unique_lock lock(impl_->mutex);
  // Returns true once no connection is open; false if connections are still open after `patience`.
  return impl_->changed.wait_for(lock, patience, [&] { return impl_->open == 0; });
}

}  // namespace quenlor::test
