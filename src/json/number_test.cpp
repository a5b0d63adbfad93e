/*
 * Checks decimal_to_double on three groups of texts: accepted spellings with their exact double
 * and sign, out-of-range texts that must become a signed infinity or a signed zero, and malformed
 * texts that must give none.
 */
#include "json/number.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace quenlor::json {
namespace {

TEST(DecimalToDouble, ReadsTheWholeGrammar) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"5", 5.0},
      {"5.", 5.0},
      {".5", 0.5},
      {"-.5", -0.5},
      {"007.50", 7.5},
      {"1e3", 1000.0},
      {"1E+3", 1000.0},
      {"2.5e-1", 0.25},
      {"0.1", 0.1},
      {"-0", -0.0},
      {"1.e5", 100000.0},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"4.9e-324", std::numeric_limits<double>::denorm_min()},
  };
  for (const auto& c : cases) {
    const auto v = decimal_to_double(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
    // The sign bits are compared as well because -0.0 == 0.0, so the "-0" case would pass on
    // EXPECT_EQ alone.
    EXPECT_EQ(std::signbit(*v), std::signbit(c.value)) << c.text;
  }
}

TEST(DecimalToDouble, TellsOverflowFromUnderflow) {
  EXPECT_EQ(decimal_to_double("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(decimal_to_double("-123456789e400"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(decimal_to_double("1.7976931348623159e308"), std::numeric_limits<double>::infinity());
  // Each text reaches zero another way: a large negative exponent, leading zeros that add to a
  // negative exponent, a value below half the smallest subnormal, and an exponent with more digits
  // than any integer holds.
  for (const char* tiny : {"1e-400", "0.000000001e-320", "2.4e-324", "-1e-99999999999999999999"}) {
    const auto v = decimal_to_double(tiny);
    ASSERT_TRUE(v) << tiny;
    EXPECT_EQ(*v, 0.0) << tiny;
    EXPECT_EQ(std::signbit(*v), tiny[0] == '-') << tiny;
  }
}

TEST(DecimalToDouble, RefusesAnythingElse) {
  for (const char* text : {"", ".", "-", "+5", " 5", "5 ", "1e", "1e+", ".e5", "1.2.3", "--1", "inf", "nan",
                           "Infinity", "0x10", "1_000", "5f", "e5"}) {
    EXPECT_FALSE(decimal_to_double(text)) << text;
  }
}

}  // namespace
}  // namespace quenlor::json
