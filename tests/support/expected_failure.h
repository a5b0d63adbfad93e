#pragma once
// A failure as a test expects it, with each of its four values stated: comparing the product's
// failure with it checks the exit kind and whether it is retryable, not only the code.

#include <optional>
#include <string>
#include <utility>

#include "failures/failure.h"

namespace quenlor::test {

inline Failure expected_failure(std::string code, std::string message, ExitKind kind, bool retryable) {
  Failure failure = Failure::from_service(std::move(code), std::move(message), std::nullopt);
  failure.kind = kind;
  failure.retryable = retryable;
  return failure;
}

}  // namespace quenlor::test
