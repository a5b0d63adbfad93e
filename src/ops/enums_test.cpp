/*
 * Tests the catalog enumerations through the json record readers: read_text reads from text and
 * read_tree from a parsed tree. Both readers accept a value as a bare string or as a single-key
 * object whose value is null. Words must match exactly: outside its list, an enumeration with a
 * catch-all reads unknown, while Body fails. Other shapes fail with messages fixed word for word,
 * and read from text these also give a position.
 */
#include "ops/enums.h"

#include <string>
#include <tuple>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "json/parse.h"

namespace quenlor::ops {
namespace {

// The word on success, or "error: " and the message, so a single comparison checks either outcome.
template <class E>
std::string text_word(std::string_view text) {
  auto r = json::read_text<E>(text);
  return r ? std::string(word(*r)) : "error: " + r.error();
}

template <class E>
std::string tree_word(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return "bad fixture: " + v.error();
  auto r = json::read_tree<E>(*v);
  return r ? std::string(word(*r)) : "error: " + r.error();
}

// Every listed word reads back as the value whose word it is, in both accepted forms, from text
// and from a tree; and the values are declared in the order of their words.
template <class E>
void expect_words_round_trip() {
  const auto words = json::EnumTraits<E>::layout.words;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string w(words[i]);
    EXPECT_EQ(word(static_cast<E>(i)), w);
    // The three forms are a quoted word, a single-key object with null, and that object with
    // blanks around the colon and braces.
    for (const std::string& form : {"\"" + w + "\"", "{\"" + w + "\":null}", "{ \"" + w + "\" : null }"}) {
      EXPECT_EQ(text_word<E>(form), w) << form;
      EXPECT_EQ(tree_word<E>(form), w) << form;
    }
  }
}

TEST(CatalogEnums, EveryWordReadsInBothForms) {
  expect_words_round_trip<Method>();
  expect_words_round_trip<Class>();
  expect_words_round_trip<Page>();
  expect_words_round_trip<Body>();
  expect_words_round_trip<Location>();
  expect_words_round_trip<Kind>();
  expect_words_round_trip<Risk>();
  expect_words_round_trip<Approval>();
  expect_words_round_trip<Idempotency>();
  expect_words_round_trip<Exec>();
  expect_words_round_trip<Out>();
}

TEST(CatalogEnums, WordsMatchExactlyAndOthersReadAsUnknown) {
  EXPECT_EQ(text_word<Method>(R"("PATCH")"), "PATCH");
  EXPECT_EQ(json::read_text<Method>(R"("PATCH")"), Method::PATCH);
  // The escaped case reads unknown because it ends in an escaped NUL, while the same escape
  // without it reads GET.
  for (const char* text : {R"("patch")", R"("get")", R"("Get")", R"("GET ")", R"(" GET")", R"("")", R"("unknown")",
                           R"("TRACE")", R"("G\u0045T\u0000")", R"({"patch":null})"}) {
    EXPECT_EQ(json::read_text<Method>(text), Method::unknown) << text;
    EXPECT_EQ(tree_word<Method>(text), "unknown") << text;
  }
  // An escaped word is compared once decoded.
  EXPECT_EQ(text_word<Method>(R"("G\u0045T")"), "GET");
  EXPECT_EQ(text_word<Risk>(R"("critical")"), "unknown");
  EXPECT_EQ(text_word<Class>(R"("admin")"), "unknown");
  EXPECT_EQ(text_word<Page>(R"("offset")"), "unknown");
  EXPECT_EQ(word(Approval::unknown), "unknown");
  EXPECT_EQ(word(Exec::inline_), "inline");
  EXPECT_EQ(word(Out::inline_), "inline");
}

// The position is the end of the quoted word: column 8 for "Fields" and column 9 for "unknown".
TEST(CatalogEnums, BodyRefusesAnyOtherWord) {
  const std::string expected = "error: unknown variant `Fields`, expected `fields` or `raw`";
  EXPECT_EQ(tree_word<Body>(R"("Fields")"), expected);
  EXPECT_EQ(tree_word<Body>(R"({"Fields":null})"), expected);
  EXPECT_EQ(text_word<Body>(R"("Fields")"), expected + " at line 1 column 8");
  EXPECT_EQ(text_word<Body>(R"("stream")"),
            "error: unknown variant `stream`, expected `fields` or `raw` at line 1 column 8");
  EXPECT_EQ(text_word<Body>(R"("unknown")"),
            "error: unknown variant `unknown`, expected `fields` or `raw` at line 1 column 9");
  EXPECT_EQ(text_word<Body>(R"({"raw": null})"), "raw");
}

// A value that is neither a string nor an object fails with its type named. An object needs
// exactly one key, and that key's value must be null.
TEST(CatalogEnums, OtherShapesFailFromATree) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"(5)", "invalid type: integer `5`, expected string or map"},
      {R"(null)", "invalid type: null, expected string or map"},
      {R"(true)", "invalid type: boolean `true`, expected string or map"},
      {R"(2.5)", "invalid type: floating point `2.5`, expected string or map"},
      {R"(["write"])", "invalid type: sequence, expected string or map"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"read":null,"write":null})", "invalid value: map, expected map with a single key"},
      {R"({"write":1})", "invalid type: integer `1`, expected unit"},
      {R"({"write":{}})", "invalid type: map, expected unit"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree_word<Class>(c.text), std::string("error: ") + c.error) << c.text;
  EXPECT_EQ(tree_word<Class>(R"({"write":null})"), "write");
}

// A value that is neither a string nor an object is refused at its first character after blanks
// (column 3). Other errors point at the last character read, such as the closing quote of the
// second key (column 22).
TEST(CatalogEnums, OtherShapesFailFromText) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"(5)", "expected value at line 1 column 1"},
      {R"(null)", "expected value at line 1 column 1"},
      {R"(  [ "write" ])", "expected value at line 1 column 3"},
      {R"({"write":1})", "invalid type: integer `1`, expected unit at line 1 column 10"},
      {R"({"write":"x"})", "invalid type: string \"x\", expected unit at line 1 column 12"},
      {R"({"read": null, "write": null})",
       "invalid value: map, expected map with a single key at line 1 column 22"},
      {R"({})", "invalid value: map, expected map with a single key at line 1 column 2"},
      {R"({"write":null)", "EOF while parsing an object at line 1 column 13"},
      {R"({5:null})", "key must be a string at line 1 column 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_word<Class>(c.text), std::string("error: ") + c.error) << c.text;
  EXPECT_EQ(text_word<Class>(R"({"write" : null })"), "write");
}

// Width, alignment, fill and even the dynamic width {:{}} are parsed and dropped, so only the word
// is written.
TEST(CatalogEnums, DisplayIsTheBareWordWhateverTheWidth) {
  EXPECT_EQ(fmt::format("{}", Kind::json), "json");
  EXPECT_EQ(fmt::format("[{:>12}][{:<12}][{:*^12}]", Kind::integer, Approval::fresh_sign_in, Risk::high_risk),
            "[integer][fresh_sign_in][high_risk]");
  EXPECT_EQ(fmt::format("[{:{}}]", Risk::unknown, 20), "[unknown]");
  EXPECT_EQ(fmt::format("{}", json::read_text<Risk>(R"("critical")").value()), "unknown");
  EXPECT_EQ(to_string(Kind::json), "json");
  EXPECT_EQ(to_string(Approval::confirm), "confirm");
  EXPECT_EQ(to_string(Risk::routine_write), "routine_write");
}

}  // namespace
}  // namespace quenlor::ops
