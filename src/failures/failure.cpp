/*
 * Builds `Failure` values. The public constructor takes a `FailureCode`, checked at compile time,
 * and copies its text and classification. `from_service` classifies a service code by table, then
 * status. Helpers build the cancellation and missing-input failures and swap candidate lists.
 */
#include "failures/failure.h"

#include <utility>

#include <fmt/format.h>

namespace quenlor {

Failure::Failure(std::string code_, std::string message_, error::Classification classification)
    : code(std::move(code_)),
      message(std::move(message_)),
      kind(classification.kind),
      retryable(classification.retryable) {}

Failure::Failure(FailureCode code_, std::string message_)
    : Failure(std::string(code_.text()), std::move(message_), code_.classification()) {}

Failure Failure::from_service(std::string code, std::string message, std::optional<std::uint16_t> status) {
  // Classify before the next line moves `code` away; with the call inside the argument list, the
  // evaluation order could let it read a moved-from string.
  const error::Classification classification = error::classify(code, status);
  return Failure(std::move(code), std::move(message), classification);
}

Failure Failure::stopped() { return Failure("CANCELLED", "Stopped."); }

Failure Failure::missing_inputs(std::string_view what, const std::vector<std::string_view>& names) {
  Failure failure("MISSING_INPUT", fmt::format("{} needs {}.", what, fmt::join(names, ", ")));
  // One FieldError per name, each marked "missing" and "Required.", in the order the names were
  // given.
  failure.fields.reserve(names.size());
  for (const auto& name : names) {
    failure.fields.push_back(
        {.path = std::string(name), .code = "missing", .message = "Required.", .allowed = {}});
  }
  return failure;
}

// Called on an rvalue: the whole failure is moved out with the new list, so nothing is copied; the
// const& overload below copies first.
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
