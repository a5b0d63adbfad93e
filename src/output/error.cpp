#include <utility>

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "output/error.h"

namespace quenlor {

Failure::Failure(std::string code_, std::string message_, ExitKind kind_, bool retryable_)
    : code(std::move(code_)), message(std::move(message_)), kind(kind_), retryable(retryable_) {}

namespace {

// The member `key` of `object` when it is a string.
std::optional<std::string> string_member(const boost::json::object* object, std::string_view key) {
  if (object == nullptr) return std::nullopt;
  const auto* member = object->if_contains(key);
  if (member == nullptr || !member->is_string()) return std::nullopt;
  return std::string(member->get_string());
}

FieldError field_from_problem_element(const boost::json::value& element) {
  const auto* object = element.if_object();
  return FieldError{
      .path = string_member(object, "path").value_or(""),
      .code = string_member(object, "code").value_or("invalid"),
      .message = string_member(object, "message").value_or(""),
      .allowed = {},
  };
}

}  // namespace

Failure Failure::from_problem(std::uint16_t status, const boost::json::value& body) {
  const boost::json::object* object = body.if_object();

  std::string code;
  error::Classification classified{};
  if (auto given = string_member(object, "code")) {
    classified = error::classify(*given, status);
    code = std::move(*given);
  } else {
    code = fmt::format("HTTP_{}", status);
    classified = error::classify_status(status);
  }

  // A "detail" member hides "title" whatever it holds.
  const boost::json::value* said = nullptr;
  if (object != nullptr) {
    said = object->if_contains("detail");
    if (said == nullptr) said = object->if_contains("title");
  }
  std::string message = said != nullptr && said->is_string()
                            ? std::string(said->get_string())
                            : fmt::format("Quenlor answered HTTP {}.", status);

  Failure failure(std::move(code), std::move(message), classified.kind, classified.retryable);
  failure.request_id = string_member(object, "requestId");
  failure.docs_url = string_member(object, "type");
  if (object != nullptr) {
    if (const auto* errors = object->if_contains("errors"); errors && errors->is_array()) {
      for (const auto& element : errors->get_array()) {
        failure.fields.push_back(field_from_problem_element(element));
      }
    }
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
