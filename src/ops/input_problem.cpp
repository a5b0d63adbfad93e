#include "ops/input_problem.h"

#include <utility>

namespace quenlor::ops {

std::string_view word(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::unknown_field: return "unknown_field";
    case ProblemKind::invalid_value: return "invalid_value";
    case ProblemKind::missing: return "missing";
  }
  return "invalid_value";
}

InputProblem::InputProblem(std::string_view operation, std::optional<std::string_view> field,
                           ProblemKind kind, std::string message, std::vector<std::string> allowed)
    : operation(operation),
      message(std::move(message)),
      allowed(std::move(allowed)),
      field(field ? std::optional<std::string>(*field) : std::nullopt),
      kind(kind) {}

}  // namespace quenlor::ops
