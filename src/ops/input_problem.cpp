/*
 * Maps each ProblemKind to the failure code and the field code it carries, and turns an
 * InputProblem into a Failure, adding one field error only when a field is named.
 */
#include "ops/input_problem.h"

#include <utility>

namespace quenlor::ops {

namespace {

// A value outside the three kinds falls past the switch and gets INVALID_INPUT, as word does with
// invalid_value.
FailureCode code_of(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::unknown_field:
      return "UNKNOWN_FLAG";
    case ProblemKind::invalid_value:
      return "INVALID_INPUT";
    case ProblemKind::missing:
      return "MISSING_INPUT";
  }
  return "INVALID_INPUT";
}

}  // namespace

std::string_view word(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::unknown_field:
      return "unknown_field";
    case ProblemKind::invalid_value:
      return "invalid_value";
    case ProblemKind::missing:
      return "missing";
  }
  return "invalid_value";
}

InputProblem::InputProblem(std::string_view operation_id, std::optional<std::string_view> field_name,
                           ProblemKind problem, std::string text, std::vector<std::string> choices)
    : operation(operation_id),
      message(std::move(text)),
      allowed(std::move(choices)),
      field(field_name ? std::optional<std::string>(*field_name) : std::nullopt),
      kind(problem) {}

// The message is handed to the failure first and moved into the field error only after; without a
// field, the allowed list is not carried.
Failure to_failure(InputProblem problem) {
  Failure failure(code_of(problem.kind), problem.message);
  if (problem.field) {
    failure.fields.push_back(FieldError{
        .path = std::move(*problem.field),
        .code = std::string(word(problem.kind)),
        .message = std::move(problem.message),
        .allowed = std::move(problem.allowed),
    });
  }
  return failure;
}

}  // namespace quenlor::ops
