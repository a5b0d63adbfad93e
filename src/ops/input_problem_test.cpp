/*
 * Checks that each problem kind becomes a usage failure with its code, once with a named field and
 * once without.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "ops/input_problem.h"

namespace quenlor::ops {
namespace {

TEST(InputProblem, BecomesAUsageFailure) {
  struct Case {
    ProblemKind kind;
    const char* code;
    const char* field_code;
  };
  const Case cases[] = {
      {ProblemKind::unknown_field, "UNKNOWN_FLAG", "unknown_field"},
      {ProblemKind::invalid_value, "INVALID_INPUT", "invalid_value"},
      {ProblemKind::missing, "MISSING_INPUT", "missing"},
  };
  for (const auto& c : cases) {
    const Failure with_field =
        to_failure(InputProblem("clients.listClients", "limit", c.kind, "limit must be 1 to 100.", {"10", "50"}));
    EXPECT_EQ(with_field.code, c.code);
    EXPECT_EQ(with_field.message, "limit must be 1 to 100.");
    // to_failure sets none of these, so they show what the Failure constructor gives.
    EXPECT_EQ(with_field.kind, ExitKind::usage);
    EXPECT_FALSE(with_field.retryable);
    // A field problem carries path, code, message and the allowed values, in that order.
    const std::vector<FieldError> expected = {{"limit", c.field_code, "limit must be 1 to 100.", {"10", "50"}}};
    EXPECT_EQ(with_field.fields, expected);
    EXPECT_TRUE(with_field.candidates.empty());
    EXPECT_EQ(with_field.request_id, std::nullopt);

    // Without a field the allowed values {"x"} are dropped, since they travel only inside a field
    // error.
    const Failure without_field =
        to_failure(InputProblem("clients.listClients", std::nullopt, c.kind, "No REST route.", {"x"}));
    EXPECT_EQ(without_field.code, c.code);
    EXPECT_EQ(without_field.message, "No REST route.");
    EXPECT_TRUE(without_field.fields.empty());
  }
}

}  // namespace
}  // namespace quenlor::ops
