/*
 * Builds, sends and reads the REST calls. execute turns a catalog operation's input into path,
 * query, headers and body, while call_path takes a raw method and path. Both go through send,
 * which joins the credential's resource and the path with request_url, form-encodes the query and
 * hands one request to the transport's send loop. read then turns the raw answer into a JSON value
 * or a Failure, with problem_failure describing non-2xx bodies. One `safe` flag both goes to the
 * transport with the request and decides whether a 5xx failure is marked as possibly having run.
 */
#include "net/rest/rest.h"

#include <boost/json/monotonic_resource.hpp>
#include <fmt/format.h>

#include "base/ascii.h"
#include "base/number_text.h"
#include "json/access.h"
#include "json/parse.h"
#include "json/tree.h"
#include "json/writer.h"
#include "net/header.h"
#include "net/network_failure.h"
#include "net/replay.h"
#include "ops/input_problem.h"
#include "platform/http_url.h"

namespace quenlor::net::rest {

namespace {

// The bytes the form encoder writes unchanged: ASCII letters, digits and "*-._"; the space and
// every other byte are rewritten by append_form_encoded.
bool kept_as_is(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || base::is_digit(c) || c == '*' || c == '-' ||
         c == '.' || c == '_';
}

// The member `key` of `value` when it is an object holding a string there.
std::optional<std::string> text_member(const boost::json::value& value, std::string_view key) {
  const auto* text = json::string_member(value, key);
  return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

// Missing or non-string members fall back to an empty path, the code "invalid" and an empty
// message, and "allowed" is left empty whatever the element holds.
FieldError field_from_problem_element(const boost::json::value& element) {
  return FieldError{
      .path = text_member(element, "path").value_or(""),
      .code = text_member(element, "code").value_or("invalid"),
      .message = text_member(element, "message").value_or(""),
      .allowed = {},
  };
}

}  // namespace

Failure problem_failure(std::uint16_t status, const boost::json::value& body) {
  // A string "code" is taken as is, even when empty; otherwise the status supplies it, as 404
  // gives "HTTP_404".
  std::string code = text_member(body, "code").value_or(fmt::format("HTTP_{}", status));

  // A "detail" member hides "title" whatever it holds.
  const boost::json::value* said = json::member(body, "detail");
  if (said == nullptr) said = json::member(body, "title");
  // Only a string is used as the message, so {"detail":null,"title":"Bad"} on a 422 gets the
  // status sentence rather than "Bad".
  std::string message = said != nullptr && said->is_string() ? std::string(said->get_string())
                                                             : fmt::format("Quenlor answered HTTP {}.", status);

  Failure failure = Failure::from_service(std::move(code), std::move(message), status);
  // The body's requestId is taken only when it is a string; read fills in the header's id later,
  // only when this is empty.
  failure.request_id = text_member(body, "requestId");
  failure.docs_url = text_member(body, "type");
  // Only an array "errors" is walked; an object or any other value adds no field problems.
  if (const auto* errors = json::array_member(body, "errors")) {
    for (const auto& element : *errors) failure.fields.push_back(field_from_problem_element(element));
  }
  return failure;
}

platform::Task<std::expected<Outcome, Failure>> execute(Transport& transport, const ops::Operation& op,
                                                        const Request& request,
                                                        const std::optional<std::string>& key) {
  if (op.method == ops::Method::unknown || op.path.empty()) {
    co_return std::unexpected(
        Failure("UNKNOWN_COMMAND",
                fmt::format("{} has no /api/v1 route in this version; it runs only for agent sign-ins.", op.id)));
  }
  auto parts = op.http_parts(request.input);
  // An error from building the request parts becomes a Failure through ops::to_failure, and
  // nothing is sent.
  if (!parts) co_return std::unexpected(ops::to_failure(std::move(parts.error())));

  // Header parameters come first, then the call's own headers, and the idempotency key, when
  // given, always goes last.
  std::vector<NameValue> headers = std::move(parts->headers);
  headers.insert(headers.end(), request.headers.begin(), request.headers.end());
  const SecretHeadersWipe wipe_copies(headers);
  if (key) headers.emplace_back("Idempotency-Key", *key);

  // Carrying a key lets a write to a service that replays keys be resent; without one a 5xx reads
  // as possibly having run.
  const bool safe = safe_to_repeat(op, key.has_value());
  auto answer =
      co_await send(transport, ops::word(op.method), parts->path, parts->query, headers, parts->body, safe);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  // Only a 2xx is tried as list text; when take declines the body, read parses it as JSON instead.
  if (request.list_as_text && answer->status >= 200 && answer->status <= 299) {
    if (auto list = json::ListText::take(answer->body)) co_return Outcome(std::move(*list));
  }
  auto value = read(*answer, safe);
  if (!value) co_return std::unexpected(std::move(value.error()));
  co_return Outcome(std::move(*value));
}

platform::Task<std::expected<boost::json::value, Failure>> call_path(
    Transport& transport, std::string_view method, std::string_view path, const std::vector<NameValue>& query,
    const std::vector<NameValue>& headers, const std::optional<boost::json::value>& body) {
  // Raw paths are refused on the mcp channel before the method or path is checked.
  if (transport.session().channel() == Channel::mcp) {
    co_return std::unexpected(
        Failure("UNKNOWN_COMMAND", "`quenlor api` is for a person's or a service's sign-in."));
  }
  const std::string upper = base::ascii_upper(method);
  // A path must start with "/" and hold no "://", so a caller cannot aim the call at another host.
  if (path.empty() || !path.starts_with('/') || path.find("://") != std::string_view::npos) {
    co_return std::unexpected(
        Failure("INVALID_INPUT", fmt::format("{} is not an /api/v1 path (start it with /).", path)));
  }
  // After upper-casing, "get" counts as GET; every method but GET and HEAD is sent as not
  // repeatable.
  const bool safe = upper == "GET" || upper == "HEAD";
  auto answer = co_await send(transport, upper, path, query, headers, body, safe);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  co_return read(*answer, safe);
}

platform::Task<std::expected<RawResponse, Failure>> send(
    Transport& transport, std::string_view method, std::string_view path, const std::vector<NameValue>& query,
    const std::vector<NameValue>& headers, const std::optional<boost::json::value>& body, bool safe) {
  // The path is joined below the signed-in credential's resource.
  const std::string resource = transport.session().credential().resource();
  auto url = request_url(resource, path, query);
  if (!url) co_return std::unexpected(std::move(url.error()));
  // Both the URL and the method are checked before the request is built, so either failing means
  // nothing is sent.
  if (!platform::is_method(method)) {
    co_return std::unexpected(Failure("INVALID_INPUT", fmt::format("{} is not an HTTP method.", method)));
  }

  platform::HttpRequest request{std::string(method), std::move(*url)};
  request.header("accept", "application/json");
  // Headers are added in the given order; those is_secret_header picks go in through
  // sensitive_header, the rest as plain headers.
  for (const auto& [name, value] : headers) {
    // A step-up token is wiped with the request, as the bearer token is.
    if (is_secret_header(name)) {
      request.sensitive_header(name, value);
    } else {
      request.header(name, value);
    }
  }
  // content-type is set only when there is a body, which is written once as JSON text.
  if (body) {
    request.header("content-type", "application/json");
    request.body = json::to_text(*body);
  }
  co_return co_await transport.send(std::move(request), safe);
}

std::expected<boost::json::value, Failure> read(const RawResponse& answer, bool safe) {
  if (answer.status >= 200 && answer.status <= 299) {
    // An empty 2xx body, as on a 204, reads as JSON null rather than a parse failure; a body of
    // only spaces is not empty and fails as no JSON.
    if (answer.body.empty()) return boost::json::value(nullptr);
    // The whole tree in one arena that goes with it: built without an allocation per string,
    // object and array, and freed at once.
    const auto arena = boost::json::make_shared_resource<boost::json::monotonic_resource>();
    boost::json::value value(arena);
    std::string error;
    // The parser's error text is dropped; the failure is a protocol error with no request id.
    if (!json::build_tree(answer.body, value, error, arena)) {
      return std::unexpected(protocol_error("Quenlor sent a response that isn't JSON."));
    }
    return value;
  }

  boost::json::value problem = nullptr;
  // Only a body that parses to an object counts as a problem; anything else stays null, so
  // problem_failure takes code and message from the status.
  if (auto parsed = json::parse(answer.body); parsed && parsed->is_object()) problem = std::move(*parsed);
  Failure failure = problem_failure(answer.status, problem);
  // The problem body's own requestId wins; the header id fills in only when the body named none.
  if (!failure.request_id) failure.request_id = answer.request_id;
  // Only a 5xx to a call not marked safe is marked as possibly having run; a 4xx, or a call that
  // may be repeated, keeps its failure as is.
  if (answer.status >= 500 && !safe) mark_may_have_run(failure);
  return std::unexpected(std::move(failure));
}

void append_form_encoded(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (kept_as_is(c)) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      // Each other byte becomes "%" and two hex digits, high half first: "~" (0x7E) gives "%7E",
      // and the byte 0xC3 gives "%C3".
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0x0F]);
    }
  }
}

std::expected<std::string, Failure> request_url(std::string_view resource, std::string_view path,
                                                const std::vector<NameValue>& query) {
  std::string joined;
  joined.reserve(resource.size() + path.size());
  // Resource and path are joined as plain text before normalizing, so the path lands below the
  // resource's own path.
  joined.append(resource).append(path);
  auto url = platform::normalize_url(joined);
  if (!url) {
    return std::unexpected(Failure("INVALID_INPUT", fmt::format("{} does not make a valid URL.", path)));
  }
  std::string text = std::move(*url);
  // A "?" is added only when the URL has none, so a URL with no pairs still ends in "?", and a
  // path carrying "?a=1" gets "&" before each new pair.
  if (text.find('?') == std::string::npos) text.push_back('?');
  for (const auto& [name, value] : query) {
    // "&" separates pairs but never follows the "?" directly: pairs (a, "b c") and (d, "e") on
    // "/x" end the text "/x?a=b+c&d=e".
    if (text.back() != '?') text.push_back('&');
    append_form_encoded(text, name);
    text.push_back('=');
    append_form_encoded(text, value);
  }
  return text;
}

}  // namespace quenlor::net::rest
