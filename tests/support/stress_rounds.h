#pragma once
// How many rounds a stress test runs: QUENLOR_STRESS_ROUNDS when set to a positive number (CI
// sets a small one), else the test's own count for a run by hand.

#include <cstdlib>

namespace quenlor::test {

inline int stress_rounds(int by_hand) {
  const char* text = std::getenv("QUENLOR_STRESS_ROUNDS");
  const int n = text == nullptr ? 0 : std::atoi(text);
  return n > 0 ? n : by_hand;
}

}  // namespace quenlor::test
