// Environment variables read as numbers.

#include "cli/environment.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "command_inputs.h"

namespace quenlor::cli {
namespace {

using test::env_of;

// Only an optional leading '+' followed by decimal digits is accepted. A sign alone, an empty
// value, a leading blank and the first value past UINT64_MAX all give none.
TEST(EnvU64, DigitsOnlyWithoutOverflow) {
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases{
      {"+80", 80},
      {"80", 80},
      {"-80", std::nullopt},
      {"80x", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {" 80", std::nullopt},
  };
  for (const auto& [text, number] : cases) {
    EXPECT_EQ(env_u64(env_of({{"N", text}}), "N"), number) << text;
  }
  // A variable the reader does not have also gives none.
  EXPECT_EQ(env_u64(env_of({}), "N"), std::nullopt);
}

}  // namespace
}  // namespace quenlor::cli
