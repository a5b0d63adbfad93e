#include "platform/http_client.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include "base/ascii.h"
#include "base/wipe.h"
#include "platform/http_curl_library.h"
#include "platform/http_failure.h"
#include "platform/http_head.h"
#include "platform/http_url.h"
#include "platform/runtime_asio.h"
#include "platform/runtime_awaiter.h"

// How libcurl's multi_socket interface meets the loop:
// - libcurl says through the socket callback which sockets it wants to read or write, and
//   through the timer callback when it next wants to be called. Both callbacks only record that
//   and arm waits on the loop; libcurl is never called back from inside them.
// - A socket wait is armed only after poll() found the socket not ready: Asio's reactor is
//   edge-triggered and libcurl does not always drain a socket, so readiness that was already
//   there would otherwise never be reported again. (A socket registered just now needs no probe:
//   the registration itself reports what is ready.)
// - When a wait fires, curl_multi_socket_action runs, then finished transfers are collected and
//   their coroutines resumed from a posted handler, never from inside libcurl.

namespace quenlor::platform {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

using Result = std::expected<HttpResponse, HttpError>;

struct SocketWatch {
  SocketWatch(asio::io_context& io, curl_socket_t socket) : descriptor(io), fd(socket) {}

  asio::posix::stream_descriptor descriptor;  // does not own fd: libcurl closes its sockets
  curl_socket_t fd;
  int wanted = 0;  // CURL_POLL_IN, CURL_POLL_OUT or both
  bool waiting_in = false;
  bool waiting_out = false;
  bool removed = false;
  bool fresh = false;  // registered with the reactor just now
};

curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
  // Close-on-exec, so a pager or browser started later inherits no connection.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

}  // namespace

struct HttpClient::Core : std::enable_shared_from_this<Core> {
  Core(const CurlLibrary& library, asio::io_context& context, CURLM* handle, HttpClientOptions settings)
      : curl(library), io(context), multi(handle), timer(context), options(std::move(settings)) {}
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  ~Core() {
    // Transfers hold the core, so none is left here; cleanup closes the pooled connections.
    curl.multi_cleanup(multi);
    for (auto& [fd, watch] : watches) stop_watching(*watch);
  }

  void watch_socket(curl_socket_t fd, int what) {
    auto found = watches.find(fd);
    if (what == CURL_POLL_REMOVE) {
      if (found != watches.end()) {
        stop_watching(*found->second);
        watches.erase(found);
      }
      return;
    }
    if (found == watches.end()) {
      auto watch = std::make_shared<SocketWatch>(io, fd);
      error_code ec;
      watch->descriptor.assign(fd, ec);
      if (ec) return;  // libcurl's own time-out ends the transfer
      found = watches.emplace(fd, std::move(watch)).first;
      // A new registration reports readiness that is already there by itself.
      found->second->fresh = true;
    }
    found->second->wanted = what;
    arm(found->second);
    found->second->fresh = false;
  }

  static void stop_watching(SocketWatch& watch) {
    watch.removed = true;
    error_code ignored;
    watch.descriptor.cancel(ignored);
    watch.descriptor.release();
  }

  void arm(const std::shared_ptr<SocketWatch>& watch) {
    if ((watch->wanted & CURL_POLL_IN) != 0 && !watch->waiting_in) arm_one(watch, true);
    if ((watch->wanted & CURL_POLL_OUT) != 0 && !watch->waiting_out) arm_one(watch, false);
  }

  void arm_one(const std::shared_ptr<SocketWatch>& watch, bool in) {
    (in ? watch->waiting_in : watch->waiting_out) = true;
    auto on_ready = [core = weak_from_this(), weak = std::weak_ptr<SocketWatch>(watch), in](error_code ec) {
      auto self = core.lock();
      auto w = weak.lock();
      if (!self || !w) return;
      (in ? w->waiting_in : w->waiting_out) = false;
      if (w->removed || ec == asio::error::operation_aborted) return;
      self->socket_action(w->fd, ec ? CURL_CSELECT_ERR : (in ? CURL_CSELECT_IN : CURL_CSELECT_OUT));
      if (!w->removed) self->arm(w);
    };
    pollfd probe{watch->fd, static_cast<short>(in ? POLLIN : POLLOUT), 0};
    if (!watch->fresh && ::poll(&probe, 1, 0) > 0) {
      asio::post(io, [on_ready] { on_ready(error_code()); });
    } else {
      watch->descriptor.async_wait(
          in ? asio::posix::descriptor_base::wait_read : asio::posix::descriptor_base::wait_write, on_ready);
    }
  }

  // libcurl moves its timer on nearly every call. Waking it earlier than asked is harmless (it
  // looks at its time-outs and asks again), so the loop's timer is only ever moved earlier, a
  // deleted timer is left to fire, and "at once" is a posted call: re-arming a kernel timer per
  // request is the largest cost on a fast connection.
  void set_timer(long timeout_ms) {
    if (timeout_ms < 0) return;
    if (timeout_ms == 0) {
      if (!action_posted) {
        action_posted = true;
        asio::post(io, [core = weak_from_this()] {
          if (auto self = core.lock()) {
            self->action_posted = false;
            self->socket_action(CURL_SOCKET_TIMEOUT, 0);
          }
        });
      }
      return;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    if (deadline >= timer_deadline) return;
    timer_deadline = deadline;
    timer.expires_at(deadline);
    timer.async_wait([core = weak_from_this()](error_code ec) {
      if (ec) return;
      if (auto self = core.lock()) {
        self->timer_deadline = std::chrono::steady_clock::time_point::max();
        self->socket_action(CURL_SOCKET_TIMEOUT, 0);
      }
    });
  }

  void socket_action(curl_socket_t fd, int events) {
    int running = 0;
    curl.multi_socket_action(multi, fd, events, &running);
    collect_finished();
  }

  void collect_finished();

  static int on_socket(CURL*, curl_socket_t fd, int what, void* core, void*) {
    static_cast<Core*>(core)->watch_socket(fd, what);
    return 0;
  }

  static int on_timer(CURLM*, long timeout_ms, void* core) {
    static_cast<Core*>(core)->set_timer(timeout_ms);
    return 0;
  }

  const CurlLibrary& curl;
  asio::io_context& io;
  CURLM* multi;
  asio::steady_timer timer;
  std::chrono::steady_clock::time_point timer_deadline = std::chrono::steady_clock::time_point::max();
  bool action_posted = false;
  HttpClientOptions options;
  std::unordered_map<curl_socket_t, std::shared_ptr<SocketWatch>> watches;
};

namespace {

// The largest announced body length that is reserved before the body comes.
constexpr curl_off_t max_reserved_body = curl_off_t{1} << 30;

// One request on its way: the easy handle and everything libcurl points into while it runs.
class Transfer {
public:
  explicit Transfer(std::shared_ptr<HttpClient::Core> core) : core_(std::move(core)) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  ~Transfer() {
    const CurlLibrary& curl = core_->curl;
    if (in_multi_) curl.multi_remove_handle(core_->multi, easy_);
    if (easy_ != nullptr) curl.easy_cleanup(easy_);
    for (curl_slist* item = headers_; item != nullptr; item = item->next)
      base::wipe(item->data, std::strlen(item->data));
    curl.slist_free_all(headers_);
    base::wipe(body_.data(), body_.size());
    // What is left of an answer that was not handed over (a failure, or a dropped task).
    if (secret_answer_) base::wipe(response_.body.data(), response_.body.capacity());
  }

  std::optional<HttpError> prepare(HttpRequest& request);
  void start(detail::Completer<Result> done);
  void finish(CURLcode code);

private:
  template <class T>
  void set(CURLoption option, T value) {
    if (CURLcode code = core_->curl.easy_setopt(easy_, option, value); code != CURLE_OK && !setup_failure_) {
      setup_failure_ = code;
    }
  }
  bool add_header(const std::string& line) {
    curl_slist* grown = core_->curl.slist_append(headers_, line.c_str());
    if (grown == nullptr) return false;
    headers_ = grown;
    return true;
  }
  void header_line(std::string_view line);

  void take_body(std::string_view bytes);

  // libcurl's callbacks let no exception through (it is C): a failure to store what came, which
  // can only be a lack of memory, returns a short count, and libcurl ends the transfer with an
  // error of its own.
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) noexcept {
    try {
      static_cast<Transfer*>(self)->header_line(std::string_view(data, size * count));
      return size * count;
    } catch (...) {
      return 0;
    }
  }
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) noexcept {
    try {
      static_cast<Transfer*>(self)->take_body(std::string_view(data, size * count));
      return size * count;
    } catch (...) {
      return 0;
    }
  }
  // Called each time the request is about to go out on a connection. libcurl sends a request
  // again by itself, on another connection, when a pooled one turns out dead before any answer
  // byte: outside the caller's count of attempts and its back-off. A second call means exactly
  // that, and is refused, so the transfer ends with the failure of the request that did go out.
  static int on_request_start(void* self, char*, char*, int, int) noexcept {
    auto* transfer = static_cast<Transfer*>(self);
    if (transfer->request_started_) {
      transfer->second_delivery_refused_ = true;
      return CURL_PREREQFUNC_ABORT;
    }
    transfer->request_started_ = true;
    return CURL_PREREQFUNC_OK;
  }

  std::shared_ptr<HttpClient::Core> core_;
  CURL* easy_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::string url_;
  std::string method_;
  std::string body_;
  bool secret_answer_ = false;
  bool in_multi_ = false;
  std::optional<CURLcode> setup_failure_;
  HttpResponse response_;
  bool head_received_ = false;
  bool body_sized_ = false;
  bool request_started_ = false;
  bool second_delivery_refused_ = false;
  char error_text_[CURL_ERROR_SIZE] = {};
  std::optional<detail::Completer<Result>> done_;
};

std::optional<HttpError> Transfer::prepare(HttpRequest& request) {
  if (!is_method(request.method)) return HttpError(HttpFailure::build, "the method is not a valid HTTP method");
  bool has_content_type = false;
  for (const HttpHeader& h : request.headers) {
    if (!is_header_name(h.name))
      return HttpError(HttpFailure::build, "a header name is not a valid HTTP header name");
    if (!is_header_value(h.value)) {
      return HttpError(HttpFailure::build, "the value of header " + h.name + " holds a control character");
    }
    if (base::equals_ignoring_ascii_case(h.name, "content-type")) has_content_type = true;
  }
  auto url = normalize_url(request.url);
  if (!url) return HttpError(HttpFailure::build, url.error());
  url_ = std::move(*url);
  method_ = std::move(request.method);
  body_ = std::move(request.body);
  secret_answer_ = request.secret_answer;

  const CurlLibrary& curl = core_->curl;
  easy_ = curl.easy_init();
  if (easy_ == nullptr) return HttpError(HttpFailure::build, "libcurl could not start a transfer");

  for (const HttpHeader& h : request.headers) {
    // libcurl drops a header written "Name:" and sends "Name;" as an empty one. The line is made
    // in one buffer of its final size, so no copy of the value is left behind on the way.
    std::string line;
    line.reserve(h.name.size() + 2 + h.value.size());
    line.append(h.name).append(h.value.empty() ? ";" : ": ").append(h.value);
    bool added = add_header(line);
    base::wipe(line.data(), line.size());
    if (!added) return HttpError(HttpFailure::build, "out of memory");
  }
  // No "Expect: 100-continue" wait before large bodies, and no form content type that the
  // caller did not ask for.
  if (!add_header("Expect:") || (!has_content_type && !add_header("Content-Type:"))) {
    return HttpError(HttpFailure::build, "out of memory");
  }

  set(CURLOPT_URL, url_.c_str());
  set(CURLOPT_PATH_AS_IS, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_QUICK_EXIT, 1L);
  set(CURLOPT_USERAGENT, core_->options.user_agent.c_str());
  const long timeout_ms = core_->options.timeout.count();
  set(CURLOPT_TIMEOUT_MS, timeout_ms);
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  // Over TLS a second request waits to share the first one's HTTP/2 connection; plain http is
  // never multiplexed, and waiting there would hold it until the first answer is complete.
  if (url_.starts_with("https:")) set(CURLOPT_PIPEWAIT, 1L);
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_FRESH_CONNECT, request.repeatable ? 0L : 1L);
  set(CURLOPT_OPENSOCKETFUNCTION, &open_socket);
  set(CURLOPT_ERRORBUFFER, error_text_);
  set(CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  set(CURLOPT_HEADERDATA, static_cast<void*>(this));
  set(CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  set(CURLOPT_PREREQFUNCTION, &Transfer::on_request_start);
  set(CURLOPT_PREREQDATA, static_cast<void*>(this));
  set(CURLOPT_PRIVATE, static_cast<void*>(this));
  set(CURLOPT_HTTPHEADER, headers_);

  auto send_body = [this] {
    set(CURLOPT_POSTFIELDS, body_.data());
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
  };
  if (method_ == "HEAD") {
    set(CURLOPT_NOBODY, 1L);  // a custom "HEAD" would wait for a body that never comes
  } else if (method_ == "POST") {
    send_body();
  } else if (method_ == "GET" && body_.empty()) {
    set(CURLOPT_HTTPGET, 1L);
  } else {
    set(CURLOPT_CUSTOMREQUEST, method_.c_str());
    // PUT and PATCH say "Content-Length: 0" when they carry nothing, as POST does.
    if (!body_.empty() || method_ == "PUT" || method_ == "PATCH") send_body();
  }
  if (setup_failure_) return HttpError(HttpFailure::build, curl.easy_strerror(*setup_failure_));
  return std::nullopt;
}

void Transfer::start(detail::Completer<Result> done) {
  done_.emplace(std::move(done));
  CURLMcode code = core_->curl.multi_add_handle(core_->multi, easy_);
  if (code != CURLM_OK) {
    asio::post(core_->io, [done = *done_, text = std::string(core_->curl.multi_strerror(code))] {
      done(std::unexpected(HttpError(HttpFailure::build, text)));
    });
    return;
  }
  in_multi_ = true;  // libcurl's timer callback now asks the loop to start the transfer
}

void Transfer::take_body(std::string_view bytes) {
  std::string& body = response_.body;
  if (!body_sized_) {
    // The whole body in one buffer of the announced length, rather than copied into a larger
    // one each time it outgrows the last. A length past the bound is not taken at its word: the
    // body then grows as it comes.
    body_sized_ = true;
    curl_off_t length = -1;
    core_->curl.easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0 && length <= max_reserved_body) body.reserve(static_cast<std::size_t>(length));
  }
  if (secret_answer_ && body.capacity() - body.size() < bytes.size()) {
    // Grown by hand, so that the outgrown buffer is wiped before it is freed.
    std::string bigger;
    bigger.reserve(std::max(body.size() + bytes.size(), body.capacity() * 2));
    bigger.append(body);
    base::wipe(body.data(), body.capacity());
    body.swap(bigger);
  }
  body.append(bytes);
}

void Transfer::header_line(std::string_view line) {
  if (head_received_) return;  // trailers after a chunked body
  head_received_ = take_head_line(line, response_);
}

void Transfer::finish(CURLcode code) {
  const CurlLibrary& curl = core_->curl;
  curl.multi_remove_handle(core_->multi, easy_);
  in_multi_ = false;

  Result result = [&]() -> Result {
    if (code == CURLE_OK) {
      long status = 0;
      curl.easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
      response_.status = static_cast<std::uint16_t>(status);
      return std::move(response_);
    }
    if (second_delivery_refused_) {
      // The request went out on a pooled connection that closed before a byte of answer came.
      return std::unexpected(HttpError(HttpFailure::request, "the connection closed before the answer came"));
    }
    curl_off_t pretransfer = 0;
    curl.easy_getinfo(easy_, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    HttpFailure kind = classify_curl_failure(code, pretransfer > 0, head_received_);
    std::string text = error_text_[0] != '\0' ? std::string(error_text_) : std::string(curl.easy_strerror(code));
    return std::unexpected(HttpError(kind, std::move(text), code == CURLE_OPERATION_TIMEDOUT));
  }();
  // Resumed from the loop: the coroutine may start or drop transfers, which libcurl does not
  // allow while it is still unwinding from socket_action.
  asio::post(core_->io, [done = *done_, result = std::move(result)]() mutable { done(std::move(result)); });
}

}  // namespace

void HttpClient::Core::collect_finished() {
  int left = 0;
  while (CURLMsg* message = curl.multi_info_read(multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURLcode code = message->data.result;
    char* owner = nullptr;
    curl.easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
    reinterpret_cast<Transfer*>(owner)->finish(code);
  }
}

std::expected<HttpClient, std::string> HttpClient::create(Runtime& runtime, HttpClientOptions options) {
  auto library = curl_library();
  if (!library) return std::unexpected(library.error());
  const CurlLibrary& curl = **library;
  CURLM* multi = curl.multi_init();
  if (multi == nullptr) return std::unexpected(std::string("libcurl could not make a connection pool."));
  auto core = std::make_shared<Core>(curl, runtime.impl().io, multi, std::move(options));
  curl.multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Core::on_socket);
  curl.multi_setopt(multi, CURLMOPT_SOCKETDATA, static_cast<void*>(core.get()));
  curl.multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Core::on_timer);
  curl.multi_setopt(multi, CURLMOPT_TIMERDATA, static_cast<void*>(core.get()));
  return HttpClient(std::move(core));
}

namespace {

Task<Result> send_on(std::shared_ptr<HttpClient::Core> core, HttpRequest request) {
  auto transfer = std::make_unique<Transfer>(std::move(core));
  if (std::optional<HttpError> refused = transfer->prepare(request))
    co_return std::unexpected(std::move(*refused));
  co_return co_await detail::wait_for<Result>(
      [&](detail::Completer<Result> done) { transfer->start(std::move(done)); });
}

}  // namespace

// The task holds the pool itself, so it may outlive this copy of the client.
Task<std::expected<HttpResponse, HttpError>> HttpClient::send(HttpRequest request) const {
  return send_on(core_, std::move(request));
}

}  // namespace quenlor::platform
