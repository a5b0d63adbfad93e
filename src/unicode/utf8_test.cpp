/*
 * Tests the UTF-8 helpers: forward decoding at every sequence length and for each kind of
 * malformed input, backward decoding, encode/decode round trips, counting and cutting by scalar
 * values, the well-formedness check and lossy replacement. Every malformed case expects a one-byte
 * not_scalar result, which is the rule the other helpers build on.
 */
#include "unicode/utf8.h"

#include <gtest/gtest.h>

namespace quenlor::unicode {
namespace {

struct DecodeCase {
  std::string text;
  char32_t cp;
  std::size_t length;
};

TEST(Utf8, DecodesWellFormedSequencesAndTakesBadBytesOneByOne) {
  // The well-formed cases cover each encoding length and the highest scalar, U+10FFFF. The bad
  // ones cover each rejection in decode.
  const DecodeCase cases[] = {
      {"A", U'A', 1},
      {"\xC3\xA9", U'\u00E9', 2},
      {"\xE2\x80\xA6", U'\u2026', 3},
      {"\xF0\x90\x90\x80", U'\U00010400', 4},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
      {"\x80", not_scalar, 1},              // stray continuation byte
      {"\xC0\x80", not_scalar, 1},          // overlong NUL
      {"\xE0\x80\x80", not_scalar, 1},      // overlong
      {"\xED\xA0\x80", not_scalar, 1},      // encoded surrogate
      {"\xF4\x90\x80\x80", not_scalar, 1},  // above U+10FFFF
      {"\xE2\x80", not_scalar, 1},          // cut short
      {"\xE2\x41\x41", not_scalar, 1},      // continuation missing
      {"\xFF", not_scalar, 1},
  };
  for (const auto& c : cases) {
    const Decoded d = decode(c.text, 0);
    EXPECT_EQ(d.cp, c.cp) << c.text;
    EXPECT_EQ(d.length, c.length) << c.text;
  }
}

TEST(Utf8, DecodesBackwardsAndKeepsBadBytesAlone) {
  // The three characters are one, two and four bytes long. They end at offsets 1, 3 and 7, so each
  // is read backwards from its own end.
  const std::string text = "a\xC3\xA9\xF0\x90\x90\x80";
  EXPECT_EQ(decode_before(text, text.size()).cp, U'\U00010400');
  EXPECT_EQ(decode_before(text, 3).cp, U'\u00E9');
  EXPECT_EQ(decode_before(text, 1).cp, U'a');

  // Continuation bytes without their lead byte, and a lead byte without its continuation.
  const std::string bad = "a\x80\x80\x80\x80";
  // From offset 5 decode_before steps back over three continuation bytes to offset 2. After four
  // bytes it stops at index 1, which is still a continuation byte, so the result is one not_scalar
  // byte.
  EXPECT_EQ(decode_before(bad, bad.size()).cp, not_scalar);
  EXPECT_EQ(decode_before(bad, bad.size()).length, 1u);
  // The lead byte 0xC3 has no byte after it, so decoding at index 1 fails the length check.
  EXPECT_EQ(decode_before("x\xC3", 2).cp, not_scalar);
}

TEST(Utf8, RoundTripsEveryEncodingLength) {
  for (char32_t cp : {U'\0', U'z', U'\u00FF', U'\u0800', U'\uFFFD', U'\U00010000', U'\U0010FFFF'}) {
    std::string text;
    append_utf8(text, cp);
    const Decoded d = decode(text, 0);
    EXPECT_EQ(d.cp, cp);
    EXPECT_EQ(d.length, text.size());
  }
}

TEST(Utf8, CountsAndCutsByScalarValuesNotBytes) {
  const std::string text =
      "\xE6\x97\xA5\xE6\x9C\xAC"
      "a\xFF";  // two ideographs, a letter, a bad byte
  // The bad byte 0xFF counts as one scalar: two ideographs, one letter and one bad byte make 4.
  EXPECT_EQ(scalar_count(text), 4u);
  EXPECT_EQ(first_scalars(text, 1), "\xE6\x97\xA5");
  EXPECT_EQ(first_scalars(text, 3),
            "\xE6\x97\xA5\xE6\x9C\xAC"
            "a");
  EXPECT_EQ(first_scalars(text, 10), text);
  EXPECT_EQ(first_scalars(text, 0), "");
  EXPECT_EQ(scalar_count(""), 0u);
}

TEST(Utf8, TellsWellFormedTextFromTheRest) {
  for (std::string_view good : {"", "abc", "\xE6\x97\xA5\xF0\x9F\x98\x80", "\x7F"}) {
    EXPECT_TRUE(is_utf8(good)) << good;
  }
  // The literal is split so that the hex escape \x80 does not swallow the 'a' that follows it.
  for (std::string_view bad : {"\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80",
                               "\x80"
                               "a"}) {
    EXPECT_FALSE(is_utf8(bad)) << bad;
  }
}

TEST(Utf8, LossyTextReplacesEachBadByte) {
  EXPECT_EQ(lossy_utf8("caf\xC3\xA9"), "caf\xC3\xA9");
  // The split literal again stops \x82 from taking in the 'b'. The lead byte fails on 'b' and the
  // continuation byte stands alone, so each of the two bytes becomes its own U+FFFD.
  EXPECT_EQ(lossy_utf8("a\xE2\x82"
                       "b"),
            "a\xEF\xBF\xBD\xEF\xBF\xBD"
            "b");  // a cut-short sequence
  EXPECT_EQ(lossy_utf8("\xFF"), "\xEF\xBF\xBD");
  EXPECT_EQ(lossy_utf8(""), "");
}

}  // namespace
}  // namespace quenlor::unicode
