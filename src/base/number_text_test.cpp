// The one grammar of number texts.

#include "base/number_text.h"

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace quenlor::base {
namespace {

// Every byte value, including those above 127 that are negative as char, is checked against '0' to
// '9'.
TEST(NumberText, TheDigitTestIsAsciiOnly) {
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(is_digit(static_cast<char>(c)), c >= '0' && c <= '9') << c;
  }
}

// digits_value and whole_number differ only on a single leading "+"; both share the 64-bit limit,
// 18446744073709551615.
TEST(NumberText, WholeNumbersAreDigitsThatFitIn64Bits) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> digits;  // digits_value
    std::optional<std::uint64_t> whole;   // whole_number
  };
  const Case cases[] = {
      {"0", 0, 0},
      {"007", 7, 7},
      {"+80", std::nullopt, 80},
      {"++80", std::nullopt, std::nullopt},
      {"-80", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {" 80", std::nullopt, std::nullopt},
      {"80 ", std::nullopt, std::nullopt},
      {"8_0", std::nullopt, std::nullopt},
      {"1.0", std::nullopt, std::nullopt},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", std::nullopt, std::nullopt},
      {"99999999999999999999", std::nullopt, std::nullopt},
      {"\xd9\xa3", std::nullopt, std::nullopt},  // an Arabic-Indic three
  };
  for (const Case& c : cases) {
    EXPECT_EQ(digits_value(c.text), c.digits) << c.text;
    EXPECT_EQ(whole_number(c.text), c.whole) << c.text;
  }
}

// At least one digit, before or after the point, plus a complete exponent if an "e" appears.
TEST(NumberText, DecimalsHaveADigitAndAnOptionalPointAndExponent) {
  for (std::string_view text : {"5", "5.", ".5", "007.50", "1e3", "1E+3", "2.5e-07", "0.e0"}) {
    EXPECT_TRUE(is_decimal(text)) << text;
  }
  // No sign in front, no second point, no fractional exponent, no surrounding space, and no named
  // or hexadecimal values.
  for (std::string_view text : {"", ".", "-5", "+5", "1e", "1e+", "e3", ".e3", "1..2", "1.2.3", "1e3.5", " 1",
                                "1 ", "inf", "nan", "0x10"}) {
    EXPECT_FALSE(is_decimal(text)) << text;
  }
}

}  // namespace
}  // namespace quenlor::base
