#pragma once
// A problem with a caller's input to an operation: an unknown field, a value that does not fit,
// or a value the request needs but lacks. The catalog returns these as values; they become usage
// failures where they leave it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failures/failure.h"

namespace quenlor::ops {

enum class ProblemKind : std::uint8_t {
  unknown_field,  // the input names a field the operation does not have
  invalid_value,  // the value is not acceptable, or the request cannot be built
  missing,        // a value the request needs is absent
};

// "unknown_field", "invalid_value" or "missing": the code of the field problem a failure carries.
std::string_view word(ProblemKind kind);

struct InputProblem {
  InputProblem(std::string_view operation, std::optional<std::string_view> field, ProblemKind kind,
               std::string message, std::vector<std::string> allowed = {});

  std::string operation;             // id of the operation whose input is wrong
  std::string message;               // the complete sentence shown to the user
  std::vector<std::string> allowed;  // values or names that would have been accepted
  std::optional<std::string> field;  // the field concerned, when the problem is about one
  ProblemKind kind;

  friend bool operator==(const InputProblem&, const InputProblem&) = default;
};

// The usage failure of an input problem: UNKNOWN_FLAG, INVALID_INPUT or MISSING_INPUT by its
// kind, with one field problem when it names a field.
Failure to_failure(InputProblem problem);

}  // namespace quenlor::ops
