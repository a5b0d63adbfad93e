/*
 * Checks the terminal-safety helpers of output/text.h against fixed inputs and expected texts. A
 * single table drives `sanitize` in both modes, so every case states its result with and without
 * kept line breaks. Further tests check that an unchanged input comes back without a copy, and
 * cover `debug_quote`, `escape_extra` and the compact and pretty JSON writers. Special characters
 * are spelled out as UTF-8 byte strings so that each test feeds exact bytes.
 */
#include "output/text.h"

#include <string>

#include <gtest/gtest.h>

#include "json/parse.h"

namespace quenlor::text {
namespace {

struct SanitizeCase {
  const char* name;
  std::string input;
  std::string without_breaks;  // keep_line_breaks clear
  std::string with_breaks;     // keep_line_breaks set
};

const std::string ESC = "\x1b";
const std::string BEL = "\x07";

// C1 controls and other characters as UTF-8.
const std::string CSI_C1 = "\xc2\x9b";
const std::string ST_C1 = "\xc2\x9c";
const std::string OSC_C1 = "\xc2\x9d";
const std::string DCS_C1 = "\xc2\x90";
const std::string NEL = "\xc2\x85";
const std::string LSEP = "\xe2\x80\xa8";
const std::string PSEP = "\xe2\x80\xa9";
const std::string RLO = "\xe2\x80\xae";
const std::string LRM = "\xe2\x80\x8e";
const std::string RLM = "\xe2\x80\x8f";
const std::string ALM = "\xd8\x9c";
const std::string LRI = "\xe2\x81\xa6";
const std::string PDI = "\xe2\x81\xa9";
const std::string LRE = "\xe2\x80\xaa";
// One replacement character is expected for each byte that is not valid UTF-8, as the cut-short
// and overlong cases show.
const std::string FFFD = "\xef\xbf\xbd";

TEST(Sanitize, RemovesOrReplacesEveryUnsafeCharacter) {
  // An escape sequence is removed together with everything up to its end, even an LF inside it,
  // and an unended sequence takes the rest of the text. Inside a string sequence, an ESC that is
  // not followed by a backslash is dropped, so both ESC BEL and ESC ESC backslash end the
  // sequence. A character set or line attribute escape takes one more character, and a multi-byte
  // character after ESC goes whole. Invalid bytes never act as ESC.
  const SanitizeCase cases[] = {
      // line breaks
      {"tab and line feed", "a\tb\nc", "a b c", "a\tb\nc"},
      {"carriage return", "a\r\nb", "a  b", "a \nb"},
      {"line and paragraph separators", "a" + LSEP + "b" + PSEP + "c", "a b c", "a\nb\nc"},
      // other controls
      {"C0 controls and DEL", std::string("a\x01\x08\x0b\x0c\x7f", 6) + "b", "ab", "ab"},
      {"NUL", std::string("a\0b", 3), "ab", "ab"},
      {"C1 control NEL", "a" + NEL + "b", "ab", "ab"},
      {"lone BEL and ST outside sequences", "a" + BEL + ST_C1 + "b", "ab", "ab"},
      // bidirectional controls
      {"bidi override and marks", "ev" + RLO + "il" + LRM + RLM + ALM + ".txt", "evil.txt", "evil.txt"},
      {"bidi isolates and embeddings", LRI + "x" + PDI + LRE + "y", "xy", "xy"},
      // control sequences
      {"SGR colours", ESC + "[31mred" + ESC + "[0m", "red", "red"},
      {"clear screen", "a" + ESC + "[2Jb", "ab", "ab"},
      {"private mode with intermediates", ESC + "[?25l" + ESC + "[1 qx", "x", "x"},
      {"line breaks inside a sequence go with it", ESC + "[3\n;4mx", "x", "x"},
      {"unterminated control sequence", "ok" + ESC + "[12;3", "ok", "ok"},
      {"C1 control sequence introducer", "a" + CSI_C1 + "1;2Hb", "ab", "ab"},
      // string sequences
      {"hyperlink with BEL and ESC backslash", ESC + "]8;;x" + BEL + "link" + ESC + "]8;;" + ESC + "\\", "link",
       "link"},
      {"title ended by ST", ESC + "]0;title" + ST_C1 + "x", "x", "x"},
      {"device control string", ESC + "Pq#0;2;0;0;0" + ESC + "\\x", "x", "x"},
      {"SOS, PM and APC", ESC + "Xa" + BEL + ESC + "^b" + BEL + ESC + "_c" + ESC + "\\d", "d", "d"},
      {"ESC then BEL ends a string", ESC + "]x" + ESC + BEL + "y", "y", "y"},
      {"ESC ESC backslash ends a string", ESC + "]x" + ESC + ESC + "\\y", "y", "y"},
      {"unterminated string removes the rest", "a" + ESC + "]8;;http://x\nmore text", "a", "a"},
      {"C1 string introducers", "a" + OSC_C1 + "t" + BEL + "b" + DCS_C1 + "q" + ST_C1 + "c", "abc", "abc"},
      // short escapes
      {"character set escape takes one more", ESC + "(Bx", "x", "x"},
      {"line attribute escape", ESC + "#8x", "x", "x"},
      {"character set escape at the end", "x" + ESC + "(", "x", "x"},
      {"two-character escape", ESC + "7x" + ESC + "8", "x", "x"},
      {"escape before a non-ASCII character", ESC + "\xc3\xa9x", "x", "x"},
      {"final ESC", "x" + ESC, "x", "x"},
      // invalid UTF-8
      {"stray continuation byte", "a\x80z", "a" + FFFD + "z", "a" + FFFD + "z"},
      {"cut-short sequence", "a\xe2\x82", "a" + FFFD + FFFD, "a" + FFFD + FFFD},
      {"overlong form of ESC is no ESC", "\xc0\x9b[31mx", FFFD + FFFD + "[31mx", FFFD + FFFD + "[31mx"},
      {"encoded surrogate", "\xed\xa0\x80", FFFD + FFFD + FFFD, FFFD + FFFD + FFFD},
      // mixed with text that stays
      {"non-ASCII text is kept", "Z\xc3\xbcrich\t\xe2\x82\xac 5 \xf0\x9f\x98\x80",
       "Z\xc3\xbcrich \xe2\x82\xac 5 \xf0\x9f\x98\x80", "Z\xc3\xbcrich\t\xe2\x82\xac 5 \xf0\x9f\x98\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sanitize(c.input, false).view(), c.without_breaks);
    EXPECT_EQ(sanitize(c.input, true).view(), c.with_breaks);
  }
}

TEST(Sanitize, ReturnsTheInputItselfWhenNothingChanges) {
  // With line breaks kept, none of these texts needs a change, so the result points into the same
  // buffer. Without them, only the text holding tab and LF is rewritten.
  for (const std::string text : {"", "plain text", "Caf\xc3\xa9 \xe2\x82\xac", "a\tb\nc"}) {
    const bool has_breaks = text.find_first_of("\t\n") != std::string::npos;
    const Sanitized kept = sanitize(text, true);
    EXPECT_TRUE(kept.borrowed()) << text;
    EXPECT_EQ(kept.view().data(), text.data());
    EXPECT_EQ(sanitize(text, false).borrowed(), !has_breaks) << text;
  }
  // CR is rewritten in both modes, so the result owns a new text, which str() on an rvalue moves
  // out.
  Sanitized changed = sanitize("a\rb", true);
  EXPECT_FALSE(changed.borrowed());
  EXPECT_EQ(std::move(changed).str(), "a b");
}

TEST(DebugQuote, EscapesWhatCouldHideOrMoveTextAndKeepsTheRest) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"mac", R"("mac")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {std::string("t\tr\rn\nz\0", 8), R"("t\tr\rn\nz\0")"},
      {"Caf\xc3\xa9 \xe2\x82\xac \xe6\x97\xa5", "\"Caf\xc3\xa9 \xe2\x82\xac \xe6\x97\xa5\""},
      {ESC + "[31m" + BEL, R"("\u{1b}[31m\u{7}")"},
      {"\x7f" + NEL + "\xc2\xa0\xc2\xad", R"("\u{7f}\u{85}\u{a0}\u{ad}")"},
      {RLO + LRM + ALM + LSEP, R"("\u{202e}\u{200e}\u{61c}\u{2028}")"},
      {"\xe2\x80\x8b\xef\xbb\xbf\xee\x80\x80\xef\xbf\xbe\xf3\xb0\x80\x80",
       R"("\u{200b}\u{feff}\u{e000}\u{fffe}\u{f0000}")"},
      {"a\xff"
       "b\xc3",
       R"("a\xffb\xc3")"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_quote(c.text), c.quoted) << c.quoted;
}

TEST(EscapeExtra, EscapesWhatTerminalsActOnAndNothingElse) {
  struct Case {
    std::string json;
    std::string escaped;
  };
  // Only raw characters are escaped: an escape already in the text is left alone, and characters
  // just outside the escaped ranges stay raw.
  const Case cases[] = {
      {R"("plain \u001b")", R"("plain \u001b")"},
      {"\"a\x7f"
       "b\"",
       R"("a\u007fb")"},
      {"\"" + NEL + "\"", R"("\u0085")"},
      {"\"\xc2\x80\xc2\x9f\xc2\xa0\"", "\"\\u0080\\u009f\xc2\xa0\""},
      {"\"" + LSEP + PSEP + "\"", R"("\u2028\u2029")"},
      {"\"\xe2\x80\xa7\xe2\x82\xac\"", "\"\xe2\x80\xa7\xe2\x82\xac\""},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_extra(c.json), c.escaped) << c.json;
}

TEST(EscapeExtra, ReturnsTheSameBufferWhenNothingNeedsEscaping) {
  // A string this long keeps its characters in an allocated buffer that a move hands over, so
  // equal pointers show that the input itself came back.
  std::string json(200, 'x');
  const char* buffer = json.data();
  const std::string out = escape_extra(std::move(json));
  EXPECT_EQ(out.data(), buffer);
}

TEST(JsonText, CompactAndPrettyFormsWithExtraEscapes) {
  const auto value = json::parse(R"({"a":[1,2.5,"x/y"],"b":{},"c":[],"d":"\u0085\u2029"})").value();
  EXPECT_EQ(compact(value), R"({"a":[1,2.5,"x/y"],"b":{},"c":[],"d":"\u0085\u2029"})");
  // Pretty output indents by two spaces per level, puts each array element on its own line, keeps
  // empty containers as {} and [], and ends with no newline.
  EXPECT_EQ(pretty(value),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    2.5,\n"
            "    \"x/y\"\n"
            "  ],\n"
            "  \"b\": {},\n"
            "  \"c\": [],\n"
            "  \"d\": \"\\u0085\\u2029\"\n"
            "}");
  EXPECT_EQ(pretty(boost::json::object{}), "{}");
  EXPECT_EQ(pretty(boost::json::array{}), "[]");
}

}  // namespace
}  // namespace quenlor::text
