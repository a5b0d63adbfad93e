#include "unicode/case.h"

#include <gtest/gtest.h>

#include "unicode/ucd.h"
#include "unicode/utf8.h"

namespace quenlor::unicode {
namespace {

struct CaseCase {
  const char* text;
  const char* lower;
  const char* upper;
};

TEST(Case, MapsFullyWithoutLocale) {
  const CaseCase cases[] = {
      {"List Clients", "list clients", "LIST CLIENTS"},
      {"clients.getClient", "clients.getclient", "CLIENTS.GETCLIENT"},
      // One character may become two, and back does not give the original.
      {"\u0130", "i\u0307", "\u0130"},
      {"stra\u00DFe", "stra\u00DFe", "STRASSE"},
      {"\uFB03", "\uFB03", "FFI"},
      {"\u0149", "\u0149", "\u02BCN"},
      // No Turkish or Lithuanian rules: I is i, dotless i upper-cases to I.
      {"I\u0131", "i\u0131", "II"},
      // Title-case digraph, Cyrillic, Deseret (four bytes in UTF-8).
      {"\u01C5", "\u01C6", "\u01C4"},
      {"\u0416\u0436", "\u0436\u0436", "\u0416\u0416"},
      {"\U00010400\U00010428", "\U00010428\U00010428", "\U00010400\U00010400"},
      // Characters without case, and bytes that are not UTF-8, stay as they are.
      {"\u65E5\u672C 42 \xFF\xC3", "\u65E5\u672C 42 \xFF\xC3", "\u65E5\u672C 42 \xFF\xC3"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_lower(c.text), c.lower) << c.text;
    EXPECT_EQ(to_upper(c.text), c.upper) << c.text;
  }
}

TEST(Case, CapitalSigmaIsFinalOnlyAfterACasedLetterAndBeforeNone) {
  const std::pair<const char*, const char*> cases[] = {
      {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},    // word end: final
      {"\u03A3", "\u03C3"},                                        // nothing before
      {"\u03A3\u0391", "\u03C3\u03B1"},                            // word start
      {"\u0391\u03A3\u0391", "\u03B1\u03C3\u03B1"},                // inside a word
      {"\u0391\u03A3 \u0392\u03A3", "\u03B1\u03C2 \u03B2\u03C2"},  // two words
      {"\u03A3\u03A3", "\u03C3\u03C2"},                            // the first is cased
      {"\u0391\u03A3'", "\u03B1\u03C2'"},                          // apostrophe ignored after
      {"\u0391'\u03A3", "\u03B1'\u03C2"},                          // and before
      {"\u0391\u03A3\u0301\u0392", "\u03B1\u03C3\u0301\u03B2"},    // mark, then a letter
      {"'\u03A3", "'\u03C3"},                                      // only ignorables before
      {"A\u03A3", "a\u03C2"},                                      // any cased letter counts
      {"1\u03A3", "1\u03C3"},                                      // a digit is not cased
      {"\xFF\u03A3", "\xFF\u03C3"},                                // nor is a bad byte
  };
  for (const auto& [text, lower] : cases) EXPECT_EQ(to_lower(text), lower) << text;
  EXPECT_EQ(to_upper("\u03C2\u03C3"), "\u03A3\u03A3");
}

TEST(Case, AppendKeepsWhatTheBufferHeld) {
  std::string out = "x:";
  append_lower(out, "AB");
  append_upper(out, "cd");
  EXPECT_EQ(out, "x:abCD");
}

// Every code point, mapped alone, gives exactly what the database files say: this checks the
// generated tables (their compression and lookup) against their source.
TEST(Case, TablesAgreeWithTheUnicodeDataFilesForEveryCodePoint) {
  const auto mappings = ucd::read_case_mappings(QUENLOR_UNICODE_DATA_DIR);
  ASSERT_TRUE(mappings) << mappings.error();
  const auto cased = ucd::read_derived_property(QUENLOR_UNICODE_DATA_DIR, "Cased");
  const auto ignorable = ucd::read_derived_property(QUENLOR_UNICODE_DATA_DIR, "Case_Ignorable");
  ASSERT_TRUE(cased && ignorable);
  EXPECT_GT(mappings->size(), 2000u);

  const auto has = [](const ucd::Ranges& ranges, char32_t cp) {
    for (const auto& [first, last] : ranges) {
      if (cp >= first && cp <= last) return true;
    }
    return false;
  };
  const auto utf8 = [](const std::u32string& cps) {
    std::string out;
    for (char32_t cp : cps) append_utf8(out, cp);
    return out;
  };

  int mismatches = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF && mismatches < 10; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::u32string self(1, cp);
    const auto it = mappings->find(cp);
    const std::string expected_lower = utf8(it == mappings->end() ? self : it->second.lower);
    const std::string expected_upper = utf8(it == mappings->end() ? self : it->second.upper);
    const std::string text = utf8(self);
    if (to_lower(text) != expected_lower || to_upper(text) != expected_upper || is_cased(cp) != has(*cased, cp) ||
        is_case_ignorable(cp) != has(*ignorable, cp)) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp);
      ++mismatches;
    }
  }
}

}  // namespace
}  // namespace quenlor::unicode
