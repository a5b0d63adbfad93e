#pragma once
// The HTTP client: libcurl's multi interface driven from the runtime's loop, on its one thread.
//
// HTTP/1.1 and HTTP/2 over TLS (OpenSSL, the system's trust store), a connection pool per
// client, proxies from the environment (http_proxy, https_proxy, no_proxy...), a user agent, a
// total time-out per request, and no redirects: a 3xx answer comes back as it is. Each request
// is checked before anything is sent (method, header names and values, URL), its URL is
// normalised once (see normalize_url) and sent exactly so, and a request that is not
// `repeatable` always gets a new connection. A request goes out at most once per `send`: when a
// pooled connection dies before any answer, the failure is the caller's to retry or not.
//
// Copies of a client share one connection pool. A client must not outlive its Runtime.

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "base/version.h"
#include "platform/http_message.h"
#include "platform/runtime.h"

namespace quenlor::platform {

struct HttpClientOptions {
  HttpClientOptions() = default;

  std::string user_agent{base::user_agent};
  std::chrono::milliseconds timeout{30'000};  // total, per request: connect, send, whole answer
};

class HttpClient {
public:
  struct Core;

  // Loads libcurl on the first call in the process. The error is a sentence for the person that
  // says why no client can be built (for a library that can't be loaded, what to install).
  static std::expected<HttpClient, std::string> create(Runtime& runtime, HttpClientOptions options = {});

  // Sends `request` and reads the whole answer. Dropping the task while the request is under way
  // stops it and closes its connection.
  Task<std::expected<HttpResponse, HttpError>> send(HttpRequest request) const;

private:
  explicit HttpClient(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  std::shared_ptr<Core> core_;
};

}  // namespace quenlor::platform
