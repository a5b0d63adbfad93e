#include "unicode/white_space.h"

#include <gtest/gtest.h>

#include "unicode/utf8.h"

namespace quenlor::unicode {
namespace {

TEST(WhiteSpace, IsExactlyTheTwentyFiveWhiteSpaceCodePoints) {
  int count = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) count += is_white_space(cp);
  EXPECT_EQ(count, 25);
  for (char32_t cp : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                      U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(is_white_space(cp)) << static_cast<unsigned>(cp);
  }
  // Look-alikes that are not white space: zero-width space, the Mongolian vowel separator, the
  // byte-order mark, the information separators.
  for (char32_t cp : {U'\u200B', U'\u180E', U'\uFEFF', U'\x1C', U'\x1F'}) {
    EXPECT_FALSE(is_white_space(cp)) << static_cast<unsigned>(cp);
  }
}

TEST(WhiteSpace, TrimsBothEndsOnly) {
  EXPECT_EQ(trim(" \t\u00A0a b\u3000\n"), "a b");
  EXPECT_EQ(trim("\u2028\u2029"), "");
  EXPECT_EQ(trim(""), "");
  EXPECT_EQ(trim("\u200Bx\u200B"), "\u200Bx\u200B");
  EXPECT_EQ(trim(" \xFF "), "\xFF");
}

}  // namespace
}  // namespace quenlor::unicode
