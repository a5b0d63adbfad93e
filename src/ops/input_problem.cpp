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

InputProblem::InputProblem(std::string_view operation_id,
                           std::optional<std::string_view> field_name, ProblemKind problem,
                           std::string text, std::vector<std::string> choices)
    : operation(operation_id),
      message(std::move(text)),
      allowed(std::move(choices)),
      field(field_name ? std::optional<std::string>(*field_name) : std::nullopt),
      kind(problem) {}

}  // namespace quenlor::ops
