// Input problems of the operation catalog as usage failures.

#include "ops/input_problem.h"
#include "output/error.h"

namespace quenlor {

namespace {

std::string code_of(ops::ProblemKind kind) {
  switch (kind) {
    case ops::ProblemKind::unknown_field: return "UNKNOWN_FLAG";
    case ops::ProblemKind::invalid_value: return "INVALID_INPUT";
    case ops::ProblemKind::missing: return "MISSING_INPUT";
  }
  // Reached only for a kind outside the three handled values.
  return "INVALID_INPUT";
}

}  // namespace

Failure Failure::from_input(ops::InputProblem problem) {
  // The message is copied here before the field problem below moves it, so this order keeps the
  // failure's own message intact.
  Failure failure(code_of(problem.kind), problem.message, ExitKind::usage, false);
  // Without a field, the allowed values are dropped too.
  if (problem.field) {
    failure.fields.push_back(FieldError{
        .path = std::move(*problem.field),
        .code = std::string(ops::word(problem.kind)),
        .message = std::move(problem.message),
        .allowed = std::move(problem.allowed),
    });
  }
  return failure;
}

}  // namespace quenlor
