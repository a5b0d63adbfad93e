/*
 * Pins the writer's output by example: doubles in their shortest round-trip form, string escaping
 * with and without the extra escapes, compact and pretty documents, and the split form in which
 * write_around and ElementWriter rebuild a document piece by piece. Expected texts are compared
 * byte for byte against to_text or double_text, and escaped strings are read back with parse. A
 * randomized pass checks doubles against std::from_chars and the project's own reader. A last test
 * bounds how often appending to one string reallocates.
 */
#include "json/writer.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "json/parse.h"

namespace quenlor::json {
namespace {

// Each case gives a value and its exact text. 1e15 and 1e16 mark where whole numbers switch from
// full digits with ".0" to an exponent, and 0.000012 and 1e-6 mark the same switch for small
// values; NaN and both infinities become null.
TEST(Writer, WritesDoublesShortestWithAFractionOrExponent) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {1e300, "1e300"},
      {1.5e-7, "1.5e-7"},
      {2.5, "2.5"},
      {100.0, "100.0"},
      {123.456, "123.456"},
      {-9007199254740991.0, "-9007199254740991.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.25e16, "1.25e16"},
      {0.00001, "0.00001"},
      {0.000012, "0.000012"},
      {1e-6, "1e-6"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {0.30000000000000004, "0.30000000000000004"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  // The expected text goes into the failure message, so a mismatch names its case.
  for (const auto& c : cases) EXPECT_EQ(double_text(c.value), c.text) << c.text;
}

TEST(Writer, DoublesReadBackToTheSameBits) {
  // A fixed seed makes every run draw the same bit patterns, so a failure reproduces.
  std::mt19937_64 random(20261212);
  for (int i = 0; i < 20000; ++i) {
    // Reinterpreting 64 random bits reaches subnormals, huge exponents and both signs; NaNs and
    // infinities are skipped because they are written as null.
    const double value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) continue;
    const std::string text = double_text(value);
    double back = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(r.ec, std::errc()) << text;
    // Bits are compared rather than values, so -0.0 must come back as -0.0, which == would let
    // pass as 0.0.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;
    // The writer's rule that even whole values carry a '.' or an 'e'.
    ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text;
    // Our own reader agrees.
    auto parsed = parse(text);
    ASSERT_TRUE(parsed) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(parsed->as_double()), std::bit_cast<std::uint64_t>(value));
  }
}

TEST(Writer, EscapesOnlyWhatJsonNeeds) {
  std::string all_controls;
  for (int c = 0; c < 0x20; ++c) all_controls.push_back(static_cast<char>(c));
  std::string out;
  write_string(out, all_controls);
  EXPECT_EQ(out,
            "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r"
            "\\u000e\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019"
            "\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f\"");

  struct Case {
    std::string text;
    std::string plain;  // default escaping
    std::string extra;  // with escape_extra
  };
  // Each text comes with its plain and escape_extra output. '/' is never escaped. 0x7F, a C2 lead
  // with a second byte from 80 to 9F, and E2 80 A8 or A9 are escaped only with escape_extra. Bytes
  // just outside those ranges (C2 A0, E2 80 A7) and other multi-byte text stay raw.
  const Case cases[] = {
      {"a\"b\\c/", R"("a\"b\\c/")", R"("a\"b\\c/")"},
      {"\x7F", "\"\x7F\"", R"("\u007f")"},
      {"\xC2\x80|\xC2\x9F|\xC2\xA0", "\"\xC2\x80|\xC2\x9F|\xC2\xA0\"",
       R"("\u0080|\u009f|)"
       "\xC2\xA0\""},
      {"\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xA7", "\"\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xA7\"",
       R"("\u2028\u2029)"
       "\xE2\x80\xA7\""},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"tail\xC2", "\"tail\xC2\"", "\"tail\xC2\""},  // a lead byte at the very end is left alone
  };
  for (const auto& c : cases) {
    std::string plain, extra;
    write_string(plain, c.text);
    write_string(extra, c.text, true);
    EXPECT_EQ(plain, c.plain);
    EXPECT_EQ(extra, c.extra);
    // The text ending in a lone lead byte is kept out of the read-back check; only its written
    // form is pinned.
    if (c.text != "tail\xC2") {
      // Both forms read back to the original text.
      EXPECT_EQ(parse(plain)->as_string(), c.text);
      EXPECT_EQ(parse(extra)->as_string(), c.text);
    }
  }
}

TEST(Writer, WritesCompactAndPrettyForms) {
  // The keys are not in sorted order, and both expected texts keep them as parsed. Integers stay
  // integers, and empty containers keep "{}" and "[]" in both layouts.
  auto v = parse(R"({"b":[1,-2,3.5,{"x":null}],"a":{},"e":[],"s":"t","z":true})");
  ASSERT_TRUE(v);
  EXPECT_EQ(to_text(*v), R"({"b":[1,-2,3.5,{"x":null}],"a":{},"e":[],"s":"t","z":true})");
  EXPECT_EQ(to_text(*v, {.pretty = true}),
            "{\n"
            "  \"b\": [\n"
            "    1,\n"
            "    -2,\n"
            "    3.5,\n"
            "    {\n"
            "      \"x\": null\n"
            "    }\n"
            "  ],\n"
            "  \"a\": {},\n"
            "  \"e\": [],\n"
            "  \"s\": \"t\",\n"
            "  \"z\": true\n"
            "}");
  // A whole double on its own still gets its ".0", and escape_extra reaches strings through
  // to_text.
  EXPECT_EQ(to_text(boost::json::value(3.0)), "3.0");
  EXPECT_EQ(to_text(boost::json::value("\xE2\x80\xA8"), {.escape_extra = true}), R"("\u2028")");
}

// A text written around an array, with the array's elements written one by one in between, is
// the text of the whole value, in both forms, wherever the array stands; a value without the
// array is written whole before it.
TEST(Writer, WritesAroundAnArrayWrittenElementByElement) {
  struct Case {
    const char* text;
    std::vector<std::string> path;  // the members down to the array
  };
  const Case cases[] = {
      {R"({"data":[1,{"a":[2,{}],"b":"x"},[],null],"page":{"next":"c"}})", {"data"}},
      {R"({"meta":{"n":1},"data":[]})", {"data"}},
      {R"({"outer":{"inner":{"rows":[{"k":[1]},2]}},"after":[3]})", {"outer", "inner", "rows"}},
      {R"([[1,2],3])", {}},
  };
  for (const Case& c : cases) {
    const boost::json::value value = *parse(c.text);
    const boost::json::value* hole = &value;
    // Following object members gives the very node inside `value` whose address write_around looks
    // for; an empty path makes the root itself the hole.
    for (const auto& key : c.path) hole = hole->as_object().if_contains(key);
    // A copy of the elements feeds the ElementWriter while `value` keeps the array.
    const boost::json::array elements = hole->as_array();
    for (const bool pretty : {false, true}) {
      const WriteOptions options{.pretty = pretty};
      const TextAround around = write_around(value, *hole, options);
      std::string text = around.before;
      // around.depth sets the pretty indent of each element; the second case's empty array checks
      // that finish alone writes "[]".
      ElementWriter writer(options, around.depth);
      for (const auto& element : elements) writer.add(text, element);
      writer.finish(text);
      text += around.after;
      EXPECT_EQ(text, to_text(value, options)) << c.text;
    }
  }
  // `other` is a separate value, not a node inside `value`, so nothing matches by address: the
  // whole text goes into before, and after stays empty.
  const boost::json::value other = *parse("[1]");
  const boost::json::value value = *parse(R"({"a":[2]})");
  const TextAround around = write_around(value, other);
  EXPECT_EQ(around.before, R"({"a":[2]})");
  EXPECT_EQ(around.after, "");
}

TEST(Writer, AppendingManyValuesToOneStringReallocatesRarely) {
  std::string out;
  const boost::json::value record = *parse(R"({"id":"c-1","n":2.5,"tags":["a","b"]})");
  const char* last_buffer = out.data();
  int reallocations = 0;
  for (int i = 0; i < 20000; ++i) {
    write(out, record);
    out.push_back('\n');
    // A new data() pointer means the buffer moved, so each reallocation is counted once.
    if (out.data() != last_buffer) {
      ++reallocations;
      last_buffer = out.data();
    }
  }
  // Each compact record plus its newline, 20000 times, with nothing lost or added between appends.
  EXPECT_EQ(out.size(), 20000 * (to_text(record).size() + 1));
  EXPECT_LT(reallocations, 40);  // doubling: about log2 of the final size
}

}  // namespace
}  // namespace quenlor::json
