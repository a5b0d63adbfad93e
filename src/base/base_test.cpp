/*
 * Tests the small base helpers: ASCII-only case folding, wiping a string to zero bytes,
 * ScratchBuffer contents surviving growth and clear, and fill_random drawing across several
 * entropy calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/random.h"
#include "base/scratch_buffer.h"
#include "base/wipe.h"

namespace quenlor::base {
namespace {

TEST(AsciiCase, FoldsOnlyTheAsciiLetters) {
  struct Case {
    std::string_view text, lower, upper;
  };
  const Case cases[] = {
      {"", "", ""},
      {"Content-Type", "content-type", "CONTENT-TYPE"},
      {"@[`{", "@[`{", "@[`{"},                    // the neighbours of A-Z and a-z
      {"Ä\xC3\xA4z", "Ä\xC3\xA4z", "Ä\xC3\xA4Z"},  // bytes above ASCII are kept
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_lower(c.text), c.lower) << c.text;
    EXPECT_EQ(ascii_upper(c.text), c.upper) << c.text;
    // Each lower form must equal its upper form when case is ignored, including texts with no
    // letters at all.
    EXPECT_TRUE(equals_ignoring_ascii_case(c.lower, c.upper)) << c.text;
  }
  EXPECT_FALSE(equals_ignoring_ascii_case("bearer", "bearers"));
  // Folding only touches A-Z, so characters whose codes differ by the same bit as letters stay
  // distinct.
  EXPECT_FALSE(equals_ignoring_ascii_case("@", "`"));  // 0x40 and 0x60 differ by the case bit
  EXPECT_FALSE(equals_ignoring_ascii_case("[", "{"));
}

TEST(Wipe, ZeroesTheCharactersOfAText) {
  std::string text = "token-1234";
  wipe(text);
  EXPECT_EQ(text, std::string(10, '\0'));
  std::string empty;
  wipe(empty);  // no bytes, no write
  EXPECT_TRUE(empty.empty());
}

TEST(ScratchBuffer, KeepsWhatItHoldsAcrossGrowth) {
  ScratchBuffer buffer;
  std::string expected;
  // Single pushes followed by a 500-byte append check that growing the buffer keeps the earlier
  // bytes in order.
  for (int i = 0; i < 300; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    buffer.push_back(c);
    expected.push_back(c);
  }
  buffer.append(std::string(500, 'x'));
  expected.append(500, 'x');
  EXPECT_EQ(buffer.view(), expected);
  // After clear, appending starts from an empty buffer, not after the old contents.
  buffer.clear();
  buffer.append("again");
  EXPECT_EQ(buffer.view(), "again");
}

TEST(FillRandom, FillsBeyondOneCallOfTheEntropySource) {
  // 600 bytes take three calls of at most 256 bytes each; every part must be drawn.
  std::vector<unsigned char> bytes(600, 0);
  fill_random(bytes);
  const auto drawn = [&](std::size_t from, std::size_t to) {
    return std::any_of(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to),
                       [](unsigned char b) { return b != 0; });
  };
  EXPECT_TRUE(drawn(0, 256));
  EXPECT_TRUE(drawn(256, 512));
  EXPECT_TRUE(drawn(512, 600));

  // Two independent 16-byte draws should differ; an equal pair by chance is practically
  // impossible.
  std::array<unsigned char, 16> first{}, second{};
  fill_random(first);
  fill_random(second);
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace quenlor::base
