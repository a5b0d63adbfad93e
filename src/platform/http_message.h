#pragma once
// HTTP message types: requests, answers, header checks and the classes of transport failure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenlor::platform {

// A header name is an RFC 9110 token: one or more of the letters, digits and !#$%&'*+-.^_`|~.
bool is_header_name(std::string_view name);

// A header value may hold any byte but the control characters (0x00 to 0x1F except tab, and
// 0x7F). CR and LF in particular would end the header and start another on the wire.
bool is_header_value(std::string_view value);

// A method is a token, like a header name.
bool is_method(std::string_view method);

struct HttpHeader {
  HttpHeader(std::string header_name, std::string header_value, bool is_sensitive = false)
      : name(std::move(header_name)), value(std::move(header_value)), sensitive(is_sensitive) {}

  std::string name;
  std::string value;
  // A secret (a bearer token): never shown, and wiped when the request is done with.
  bool sensitive = false;
};

class HttpRequest {
public:
  // `repeatable` starts true for GET and HEAD and false for every other method.
  HttpRequest(std::string method, std::string url);
  HttpRequest(const HttpRequest&) = default;
  HttpRequest(HttpRequest&&) noexcept = default;
  HttpRequest& operator=(const HttpRequest&) = default;
  HttpRequest& operator=(HttpRequest&&) noexcept = default;
  ~HttpRequest();  // wipes the body and the sensitive header values

  HttpRequest& header(std::string name, std::string value);
  HttpRequest& sensitive_header(std::string name, std::string value);

  std::string method;
  std::string url;
  std::vector<HttpHeader> headers;  // sent in this order, after the client's own
  std::string body;
  // False: the request always goes out on a new connection. A pooled connection that the server
  // closes just as a request comes in fails that request (the client never sends a request a
  // second time by itself), and for a request that is not safe to repeat nobody could tell
  // whether it ran. Set it false for every such request and for every token request.
  bool repeatable;
  // The answer may carry a secret (a token answer): its body is gathered in memory that is wiped
  // each time it is outgrown and when the request ends without handing it over. The caller wipes
  // the body it is given.
  bool secret_answer = false;
};

struct HttpResponse {
  std::uint16_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;

  // The first value of the header `name` (ASCII case ignored), or nothing.
  std::optional<std::string_view> header(std::string_view name) const;
  // The content-type header's value; empty when there is none.
  std::string_view content_type() const;
};

enum class HttpFailure : std::uint8_t {
  build,    // the request could not be built (bad URL, header, method); nothing was sent
  connect,  // no connection: name resolution, TCP connect, proxy or TLS handshake
  timeout,  // the total time-out passed before the answer's head arrived
  request,  // failed while the request was sent or its answer awaited
  body,     // the answer's head arrived, reading its body failed
};

struct HttpError {
  HttpError(HttpFailure failure_kind, std::string description, bool is_timeout = false)
      : kind(failure_kind),
        text(std::move(description)),
        timed_out(is_timeout || failure_kind == HttpFailure::timeout) {}

  HttpFailure kind;
  std::string text;  // what went wrong, in words
  bool timed_out;    // the time-out ended it (also true for a body cut short by the time-out)
};

}  // namespace quenlor::platform
