/*
 * Builds Failure values: the plain constructor, a failure read from the service's problem answer,
 * a missing-input failure, and copies with their candidates replaced. from_problem takes the code,
 * message, request id, docs link and field problems from the answer's members, and classifies by
 * the code table, then by the status.
 */
#include <utility>

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "json/access.h"
#include "output/error.h"

namespace quenlor {

Failure::Failure(std::string code_, std::string message_, ExitKind kind_, bool retryable_)
    : code(std::move(code_)), message(std::move(message_)), kind(kind_), retryable(retryable_) {}

namespace {

// The member `key` of `value` when it is an object holding a string there.
std::optional<std::string> text_member(const boost::json::value& value, std::string_view key) {
  // string_member gives a pointer only when a string is there. The text is copied into a
  // std::string, so the result does not depend on the body's lifetime.
  const auto* text = json::string_member(value, key);
  return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

FieldError field_from_problem_element(const boost::json::value& element) {
  // A non-object element, or one with non-string members, keeps these defaults; the service's
  // allowed values are never read.
  return FieldError{
      .path = text_member(element, "path").value_or(""),
      .code = text_member(element, "code").value_or("invalid"),
      .message = text_member(element, "message").value_or(""),
      .allowed = {},
  };
}

}  // namespace

Failure Failure::from_problem(std::uint16_t status, const boost::json::value& body) {
  std::string code;
  error::Classification classified{};
  // Any string counts, even an empty one, which then stays the code and is classified by the
  // status.
  if (auto given = text_member(body, "code")) {
    classified = error::classify(*given, status);
    code = std::move(*given);
  } else {
    code = fmt::format("HTTP_{}", status);
    classified = error::classify_status(status);
  }

  // A "detail" member hides "title" whatever it holds.
  const boost::json::value* said = json::member(body, "detail");
  if (said == nullptr) said = json::member(body, "title");
  // A detail that is present but not a string, even null, gives the fallback sentence rather than
  // the title.
  std::string message = said != nullptr && said->is_string()
                            ? std::string(said->get_string())
                            : fmt::format("Quenlor answered HTTP {}.", status);

  Failure failure(std::move(code), std::move(message), classified.kind, classified.retryable);
  failure.request_id = text_member(body, "requestId");
  failure.docs_url = text_member(body, "type");
  // An errors member that is not an array adds no field problems.
  if (const auto* errors = json::array_member(body, "errors")) {
    for (const auto& element : *errors) failure.fields.push_back(field_from_problem_element(element));
  }
  return failure;
}

Failure Failure::missing_inputs(std::string_view what, const std::vector<std::string_view>& names) {
  Failure failure("MISSING_INPUT", fmt::format("{} needs {}.", what, fmt::join(names, ", ")),
                  ExitKind::usage, false);
  failure.fields.reserve(names.size());
  for (const auto& name : names) {
    failure.fields.push_back({.path = std::string(name), .code = "missing", .message = "Required.", .allowed = {}});
  }
  return failure;
}

// The rvalue form moves the whole failure into the result; the const form copies it and leaves the
// original as it was.
Failure Failure::with_candidates(std::vector<Candidate> list) && {
  candidates = std::move(list);
  return std::move(*this);
}

Failure Failure::with_candidates(std::vector<Candidate> list) const& {
  Failure copy = *this;
  copy.candidates = std::move(list);
  return copy;
}

}  // namespace quenlor
