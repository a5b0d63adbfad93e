/*
 * Tests parse, whose result converts to bool, dereferences to a boost::json::value and offers
 * error(). It covers every kind of value, member order with repeated keys, exact numbers, the
 * nesting limit inside an object and positions in errors. It also checks that parse fails exactly
 * where reading the same text with next() alone fails, and with the same message.
 */
#include "json/parse.h"
#include "json/tokenizer.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <string>

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace quenlor::json {
namespace {

TEST(Tree, BuildsEveryKindOfValue) {
  auto v = parse(R"( {"s":"x","u":18446744073709551615,"i":-3,"d":2.5,"t":true,"f":false,
                      "n":null,"a":[1,[],{}],"o":{"k":"v"}} )");
  ASSERT_TRUE(v) << v.error();
  const auto& o = v->as_object();
  EXPECT_EQ(o.at("s").as_string(), "x");
  // 2^64 - 1 stays a uint64 instead of becoming a double.
  EXPECT_EQ(o.at("u").as_uint64(), 18446744073709551615ULL);
  EXPECT_EQ(o.at("i").as_int64(), -3);
  EXPECT_EQ(o.at("d").as_double(), 2.5);
  EXPECT_TRUE(o.at("t").as_bool());
  EXPECT_FALSE(o.at("f").as_bool());
  EXPECT_TRUE(o.at("n").is_null());
  EXPECT_EQ(o.at("a").as_array().size(), 3u);
  EXPECT_TRUE(o.at("a").as_array()[1].as_array().empty());
  EXPECT_EQ(o.at("o").as_object().at("k").as_string(), "v");
}

TEST(Tree, KeepsKeyOrderAndTheLastOfRepeatedKeysAtTheFirstPlace) {
  // The repeated "a" still leaves three members, with "a" second and holding 4.
  auto v = parse(R"({"z":1,"a":2,"m":3,"a":4})");
  ASSERT_TRUE(v);
  const auto& o = v->as_object();
  ASSERT_EQ(o.size(), 3u);
  auto it = o.begin();
  EXPECT_EQ(it->key(), "z");
  ++it;
  EXPECT_EQ(it->key(), "a");
  EXPECT_EQ(it->value().as_uint64(), 4u);
  ++it;
  EXPECT_EQ(it->key(), "m");
}

TEST(Tree, KeepsNumbersExact) {
  for (const char* text : {"0.1", "2.2250738585072011e-308", "1.7976931348623157e308", "5e-324",
                           "0.30000000000000004", "123456789012345678e-20"}) {
    auto v = parse(text);
    ASSERT_TRUE(v) << text;
    double expected = 0;
    // std::from_chars gives the correctly rounded double, which serves as the reference for each
    // text.
    std::from_chars(text, text + std::strlen(text), expected);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(v->as_double()), std::bit_cast<std::uint64_t>(expected)) << text;
  }
  // 9007199254740993 (2^53 + 1) has no exact double, but as an integer it stays uint64 and exact.
  EXPECT_TRUE(parse("9007199254740993")->is_uint64());
  EXPECT_EQ(parse("9007199254740993")->as_uint64(), 9007199254740993ULL);
}

TEST(Tree, LimitsNestingTo128EvenInsideObjects) {
  std::string ok(128, '[');
  ok += std::string(128, ']');
  EXPECT_TRUE(parse(ok));

  // The object adds one level, so 128 arrays inside it make 129 open containers.
  std::string deep = R"({"a":)" + std::string(128, '[') + std::string(128, ']') + "}";
  auto v = parse(deep);
  ASSERT_FALSE(v);
  // {"a": is 5 bytes, so the 128th bracket is byte 133, the one that exceeds the limit.
  EXPECT_EQ(v.error(), "recursion limit exceeded at line 1 column 133");
}

TEST(Tree, ErrorsCarryTheirPosition) {
  auto v = parse("[1,\n 2,\n 3 4]");
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error(), "expected `,` or `]` at line 3 column 4");
  EXPECT_EQ(parse("{} {}").error(), "trailing characters at line 1 column 4");
}

// The error of reading `text` a token at a time ("" when it reads whole).
std::string token_by_token_error(std::string_view text) {
  Tokenizer tok(text);
  Token t = tok.next();
  while (t != Token::error && t != Token::end) t = tok.next();
  // finish catches trailing text after Token::end, such as "{}}" or "[]x".
  if (!tok.failed()) tok.finish();
  return tok.failed() ? tok.error_text() : "";
}

// The builder asks for each token by what came before it; it must read exactly as next() does,
// in every place of the grammar.
TEST(Tree, FailsWhereReadingTokenByTokenFails) {
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  // The cases stop short or go wrong just after each place in the grammar: an opening bracket, a
  // key, a colon, a value and a comma. Others break inside nested containers, strings, numbers and
  // literals, or go past the nesting limit. The last two cases are valid, so both readings must
  // give "".
  const std::string cases[] = {
      "{",
      "{ ",
      "{}}",
      "{,}",
      "{\"a\"",
      "{\"a\" ",
      "{\"a\" 1}",
      "{\"a\":",
      "{\"a\":}",
      "{\"a\":1",
      "{\"a\":1 ",
      "{\"a\":1,",
      "{\"a\":1,}",
      "{\"a\":1 \"b\":2}",
      "{\"a\":1]",
      "{1:2}",
      "{\"a\":1,2}",
      "[",
      "[ ",
      "[1",
      "[1,",
      "[1,]",
      "[1 2]",
      "[1}",
      "[,]",
      "[]]",
      "[]x",
      "[[[]",
      "[{\"a\":[1,{\"b\":x}]}]",
      "[\"\\u12G4\"]",
      "{\"\xFF\":1}",
      "{\"a\\x\":1}",
      "[\"a\x01\"]",
      "[-]",
      "[1.]",
      "{\"a\":nul}",
      "[tru]",
      "[1e400]",
      deep,
      "{\"k\":[1,{\"v\":[]}]}",
      " [ 1 , { } ] ",
  };
  for (const auto& text : cases) {
    const auto tree = parse(text);
    EXPECT_EQ(tree ? "" : tree.error(), token_by_token_error(text)) << text;
  }
}

}  // namespace
}  // namespace quenlor::json
