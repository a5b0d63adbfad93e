// Reading a REST answer into a value or a failure.

#include <utility>

#include <boost/json/monotonic_resource.hpp>
#include <fmt/format.h>

#include "json/access.h"
#include "json/parse.h"
#include "json/tree.h"
#include "net/network_failure.h"
#include "net/rest/rest.h"

namespace quenlor::net::rest {
namespace {

// The member `key` of `value` when it is an object holding a string there.
std::optional<std::string> text_member(const boost::json::value& value, std::string_view key) {
  const auto* text = json::string_member(value, key);
  return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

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
  std::string code = text_member(body, "code").value_or(fmt::format("HTTP_{}", status));

  // A "detail" member hides "title" whatever it holds.
  const boost::json::value* said = json::member(body, "detail");
  if (said == nullptr) said = json::member(body, "title");
  std::string message = said != nullptr && said->is_string()
                            ? std::string(said->get_string())
                            : fmt::format("Quenlor answered HTTP {}.", status);

  Failure failure = Failure::from_service(std::move(code), std::move(message), status);
  failure.request_id = text_member(body, "requestId");
  failure.docs_url = text_member(body, "type");
  if (const auto* errors = json::array_member(body, "errors")) {
    for (const auto& element : *errors) failure.fields.push_back(field_from_problem_element(element));
  }
  return failure;
}

std::expected<boost::json::value, Failure> read(const RawResponse& answer, bool safe) {
  if (answer.status >= 200 && answer.status <= 299) {
    if (answer.body.empty()) return boost::json::value(nullptr);
    // The whole tree in one arena that goes with it: built without an allocation per string,
    // object and array, and freed at once.
    const auto arena = boost::json::make_shared_resource<boost::json::monotonic_resource>();
    boost::json::value value(arena);
    std::string error;
    if (!json::build_tree(answer.body, value, error, arena)) {
      return std::unexpected(protocol_error("Quenlor sent a response that isn't JSON."));
    }
    return value;
  }

  boost::json::value problem = nullptr;
  if (auto parsed = json::parse(answer.body); parsed && parsed->is_object()) problem = std::move(*parsed);
  Failure failure = problem_failure(answer.status, problem);
  if (!failure.request_id) failure.request_id = answer.request_id;
  if (answer.status >= 500 && !safe) mark_may_have_run(failure);
  return std::unexpected(std::move(failure));
}

}  // namespace quenlor::net::rest
