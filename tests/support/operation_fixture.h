#pragma once
// Operations for tests, read from their compact JSON text, and input problems as GoogleTest
// prints them.

#include <memory>
#include <ostream>
#include <string_view>

#include <gtest/gtest.h>

#include "ops/input_problem.h"
#include "ops/operation.h"

namespace quenlor::test {

// An operation read from its compact JSON text; the test fails when it does not read.
inline ops::SharedOperation fixture(std::string_view text) {
  auto op = ops::Operation::from_json(text);
  EXPECT_TRUE(op) << op.error();
  return op ? *op : std::make_shared<const ops::Operation>();
}

}  // namespace quenlor::test

// Beside InputProblem, where GoogleTest looks for it.
namespace quenlor::ops {

inline void PrintTo(const InputProblem& p, std::ostream* os) {
  *os << "{" << word(p.kind) << " " << p.operation << " field=" << p.field.value_or("(none)") << " message=\""
      << p.message << "\" allowed=[";
  for (std::size_t i = 0; i < p.allowed.size(); ++i) *os << (i ? ", " : "") << p.allowed[i];
  *os << "]}";
}

}  // namespace quenlor::ops
