/*
 * Tests the tokenizer with fixed and random inputs. It covers how numbers are classified at the
 * 64-bit integer borders, exact rounding of doubles, how strings are decoded or refused, syntax
 * errors with their line and column, the nesting limit, and skipping, capturing, peeking and
 * errors raised by the caller. Most cases either read one scalar through Scalar, or read token by
 * token until error or end and then call finish, so characters after the value are caught as well.
 * Doubles are compared by their bit patterns, which also tells -0.0 from 0.0.
 */
#include "json/tokenizer.h"

#include <bit>
#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "json/number.h"

namespace quenlor::json {
namespace {

// The single token of a scalar text, with the tokenizer kept for its values.
struct Scalar {
  // Members are initialized in declaration order, so tok exists before next() is called on it.
  // finish runs only after a good token, and finished stays false after an error.
  explicit Scalar(std::string_view text) : tok(text), token(tok.next()) {
    if (token != Token::error) finished = tok.finish();
  }
  Tokenizer tok;
  Token token;
  bool finished = false;
};

TEST(Tokenizer, ClassifiesNumbersAtTheIntegerBorders) {
  struct Case {
    const char* text;
    Token kind;
  };
  // Each border is tested on both sides: 18446744073709551615 is 2^64 - 1 and -9223372036854775808
  // is -2^63. One step past either one falls back to float64 instead of failing.
  const Case cases[] = {
      {"0", Token::uint64},
      {"18446744073709551615", Token::uint64},   // u64 max
      {"18446744073709551616", Token::float64},  // one more: too large for u64
      {"-1", Token::int64},
      {"-9223372036854775808", Token::int64},    // i64 min
      {"-9223372036854775809", Token::float64},  // one less: too small for i64
      {"-0", Token::float64},                    // keeps its sign as -0.0
      {"1.0", Token::float64},
      {"1e2", Token::float64},
      {"1E+2", Token::float64},
      {"-2.5e-3", Token::float64},
  };
  for (const auto& c : cases) {
    Scalar s(c.text);
    EXPECT_EQ(s.token, c.kind) << c.text;
    EXPECT_TRUE(s.finished) << c.text;
  }
  EXPECT_EQ(Scalar("18446744073709551615").tok.uint_value(), 18446744073709551615ULL);
  EXPECT_EQ(Scalar("-9223372036854775808").tok.int_value(), INT64_MIN);
  // 2^64 is exactly representable as a double, so the float64 fallback loses nothing for this
  // value.
  EXPECT_EQ(Scalar("18446744073709551616").tok.double_value(), 18446744073709551616.0);
  // As an int64, -0 would lose its sign, so it becomes a double with its sign bit set.
  EXPECT_TRUE(std::signbit(Scalar("-0").tok.double_value()));
}

TEST(Tokenizer, RoundsDoublesCorrectly) {
  struct Case {
    const char* text;
    double value;
  };
  // 9007199254740993 is 2^53 + 1, halfway between the doubles 2^53 and 2^53 + 2. The tie goes to
  // 2^53, whose last mantissa bit is even. The long all-digit case is larger than u64 can hold, so
  // it still comes out as float64.
  const Case cases[] = {
      {"0.1", 0.1},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"4.9406564584124654e-324", 4.9406564584124654e-324},
      {"9007199254740993.0", 9007199254740992.0},  // ties to even
      {"1e-400", 0.0},                             // underflow rounds to zero
      {"0.000000000000000000000000000000000000001e-300", 0.0},
      {"100000000000000000000000000000000", 1e32},
  };
  for (const auto& c : cases) {
    Scalar s(c.text);
    ASSERT_EQ(s.token, Token::float64) << c.text;
    // Comparing bit patterns instead of doubles makes 0.0 and -0.0 differ, and it demands exactly
    // the nearest double, not merely an equal one.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(s.tok.double_value()), std::bit_cast<std::uint64_t>(c.value)) << c.text;
  }
  // Underflow keeps the sign: -1e-400 becomes -0.0, not 0.0.
  EXPECT_TRUE(std::signbit(Scalar("-1e-400").tok.double_value()));
  EXPECT_TRUE(std::signbit(Scalar("-0.0e5").tok.double_value()));
}

// Short decimals are converted with one exact multiplication or division; every number must come
// out as the general conversion gives it, at and across the borders of that shortcut (2^53, 10^22).
TEST(Tokenizer, ShortDecimalsRoundAsLongOnesDo) {
  // A fixed seed keeps every run on the same 200000 numbers, so a failure can be replayed from its
  // printed text.
  std::mt19937_64 random(20261213);
  auto digits = [&random](std::size_t n, bool leading_zero_allowed) {
    std::string text;
    for (std::size_t k = 0; k < n; ++k) {
      // The first whole digit is never 0, because a leading zero followed by more digits is
      // refused ("01" is invalid). Fraction digits may be anything.
      const auto low = (k == 0 && !leading_zero_allowed) ? 1 : 0;
      text += static_cast<char>('0' + low + static_cast<int>(random() % static_cast<unsigned>(10 - low)));
    }
    return text;
  };
  for (int round = 0; round < 200000; ++round) {
    std::string text = random() % 2 ? "-" : "";
    // Up to 17 whole digits, up to 17 fraction digits and exponents from -30 to 30 put values on
    // both sides of 2^53 and 10^22.
    const std::size_t whole = random() % 18;
    text += whole == 0 ? "0" : digits(whole, false);
    if (const std::size_t fraction = random() % 18; fraction > 0) text += "." + digits(fraction, true);
    if (random() % 2) text += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
    // Without a point or an exponent the text would be an integer token, so ".0" forces float64. A
    // zero whole part with no fraction becomes "0.0" or "-0.0".
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    Scalar s(text);
    ASSERT_EQ(s.token, Token::float64) << text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(s.tok.double_value()),
              std::bit_cast<std::uint64_t>(*decimal_to_double(text)))
        << text;
  }
}

TEST(Tokenizer, RefusesMalformedText) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Columns are one-based byte counts. An error met at the end of the text names its last byte, so
  // "1." reports column 2, "nul" column 3 and the empty text column 0.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1e", "invalid number at line 1 column 2"},
      {".5", "expected value at line 1 column 1"},
      {"+1", "expected value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"]", "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    Tokenizer tok(c.text);
    while (true) {
      const Token t = tok.next();
      if (t == Token::error || t == Token::end) break;
    }
    // finish is needed for errors after a complete value, such as "1 2" or "{} x", where next()
    // alone stops with Token::end.
    if (!tok.failed()) tok.finish();
    ASSERT_TRUE(tok.failed()) << c.text;
    EXPECT_EQ(tok.error_text(), c.error) << c.text;
  }
}

TEST(Tokenizer, DecodesStrings) {
  struct Case {
    std::string text;
    std::string decoded;
  };
  const Case cases[] = {
      {R"("plain")", "plain"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20ac")", "A\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},  // a surrogate pair
      {R"("\u0000")", std::string(1, '\0')},
      {"\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", "caf\xC3\xA9 \xF0\x9F\x98\x80"},  // raw UTF-8
      {R"("a\nb" )", "a\nb"},
  };
  for (const auto& c : cases) {
    Scalar s(c.text);
    ASSERT_EQ(s.token, Token::string) << c.text;
    EXPECT_EQ(s.tok.string(), c.decoded) << c.text;
  }
}

TEST(Tokenizer, RefusesBrokenStrings) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Only error() is checked, without a position. A leading surrogate needs an escaped trailing one
  // after it. Raw control bytes, including a literal newline, are refused. UTF-8 must be well
  // formed: not overlong, not an encoded surrogate, not above U+10FFFF and not cut short.
  const Case cases[] = {
      {R"("\ud83d")", "lone leading surrogate in hex escape"},
      {R"("\ud83d\u0041")", "lone leading surrogate in hex escape"},
      {R"("\ude00")", "lone trailing surrogate in hex escape"},
      {R"("\x")", "invalid escape"},
      {R"("\u12G4")", "invalid escape"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string"},
      {"\"\xFF\"", "invalid UTF-8 in string"},
      {"\"\xC0\xAF\"", "invalid UTF-8 in string"},          // overlong "/"
      {"\"\xED\xA0\x80\"", "invalid UTF-8 in string"},      // an encoded surrogate
      {"\"\xF4\x90\x80\x80\"", "invalid UTF-8 in string"},  // above U+10FFFF
      {"\"\xE2\x82\"", "invalid UTF-8 in string"},          // cut short
  };
  for (const auto& c : cases) {
    Scalar s(c.text);
    EXPECT_EQ(s.token, Token::error) << c.text;
    EXPECT_EQ(s.tok.error(), c.error) << c.text;
  }
}

// Gives depth opening brackets followed by as many closing ones, which is a valid text nested
// depth levels deep.
std::string nested_arrays(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

// Returns true only when the text reads up to Token::end and finish then finds nothing but white
// space after it.
bool tokenizes(std::string_view text) {
  Tokenizer tok(text);
  while (true) {
    const Token t = tok.next();
    if (t == Token::error) return false;
    if (t == Token::end) return tok.finish();
  }
}

TEST(Tokenizer, LimitsNestingTo128) {
  // 128 open containers are accepted and the 129th is refused, which matches default_max_depth.
  EXPECT_TRUE(tokenizes(nested_arrays(128)));
  EXPECT_FALSE(tokenizes(nested_arrays(129)));

  std::string objects;
  for (int i = 0; i < 129; ++i) objects += "{\"k\":";
  objects += "1";
  for (int i = 0; i < 129; ++i) objects += "}";
  Tokenizer tok(objects);
  while (tok.next() != Token::error) {
  }
  EXPECT_EQ(tok.error(), "recursion limit exceeded");
  // Each {"k": is 5 bytes, so the 129th brace starts at offset 128 * 5 = 640, which is column 641
  // = 129 * 5 - 4. The error names the brace that would exceed the limit.
  EXPECT_EQ(tok.error_position().column, 129u * 5 - 4);
}

TEST(Tokenizer, ReportsPositionsInMultiLineText) {
  Tokenizer tok("{\n  \"a\": 1,\n  \"b\": x\n}");
  while (tok.next() != Token::error) {
  }
  EXPECT_EQ(tok.error_text(), "expected value at line 3 column 8");
  EXPECT_EQ(position_at("ab\ncd", 3), (Position{2, 1}));
  EXPECT_EQ(position_at("ab\ncd", 2), (Position{1, 3}));  // the newline ends its own line
}

TEST(Tokenizer, SkipsAndCapturesWholeValues) {
  Tokenizer tok(R"({"a": [1, {"b": "c\"]"}], "z": 2})");
  ASSERT_EQ(tok.next(), Token::begin_object);
  ASSERT_EQ(tok.next(), Token::key);
  // raw_value is called after the key and before the value's own token. The captured text runs to
  // the matching bracket, passing over the escaped quote and the ']' inside the string.
  EXPECT_EQ(tok.raw_value(), R"([1, {"b": "c\"]"}])");
  ASSERT_EQ(tok.next(), Token::key);
  EXPECT_EQ(tok.string(), "z");
  // skip_value consumes the 2, so the next token is the object's end.
  ASSERT_TRUE(tok.skip_value());
  EXPECT_EQ(tok.next(), Token::end_object);
  EXPECT_TRUE(tok.finish());
}

TEST(Tokenizer, PeekDoesNotConsume) {
  Tokenizer tok("[true, null]");
  ASSERT_EQ(tok.next(), Token::begin_array);
  // A second peek returns the same kind, and the next call of next() hands over the peeked token
  // instead of scanning again.
  EXPECT_EQ(tok.peek(), Token::true_value);
  EXPECT_EQ(tok.peek(), Token::true_value);
  EXPECT_EQ(tok.next(), Token::true_value);
  EXPECT_EQ(tok.next(), Token::null);
  EXPECT_EQ(tok.next(), Token::end_array);
  // Token::end comes once the top-level array has closed.
  EXPECT_EQ(tok.next(), Token::end);
}

TEST(Tokenizer, ReaderErrorsNameTheLastByteRead) {
  Tokenizer tok("{\n  \"key\": \"value\"}");
  tok.next();
  tok.next();
  tok.next();
  tok.fail("invalid type: string \"value\", expected u32");
  EXPECT_EQ(tok.error_text(), "invalid type: string \"value\", expected u32 at line 2 column 16");
  // Once fail has been called, next keeps returning Token::error.
  EXPECT_EQ(tok.next(), Token::error);
}

}  // namespace
}  // namespace quenlor::json
