/*
 * Tests the reader that fills C++ records from JSON, either from raw text (read_text) or from an
 * already parsed boost::json tree (read_tree), guided by a RecordLayout field table and EnumTraits
 * word lists. Sample covers each field kind, and StrictSample and SixOrMore reuse its field table
 * under other layouts. text_error and tree_error turn a read into "ok" or its message so cases can
 * compare both routes. Text messages end with " at line L column C", which tree messages lack, and
 * a few failures differ in kind between the two routes.
 */
#include "json/record.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "json/parse.h"

namespace quenlor::json {
namespace {

enum class Color { red, green, blue, unknown };  // catch-all: any other word is `unknown`
// Shape's layout clears the flag, so an unlisted word such as "triangle" is an "unknown variant"
// error that names every listed word.
enum class Shape { circle, square };             // no catch-all

}  // namespace

// A specialization has to sit in the namespace of the primary template, so these are outside the
// anonymous namespace.
template <>
struct EnumTraits<Color> {
  // The tests expect "green" to read as Color::green. `unknown` has no word and is reached only
  // through the catch-all.
  static constexpr std::string_view words[] = {"red", "green", "blue"};
  static constexpr EnumLayout layout{words, true};
};
template <>
struct EnumTraits<Shape> {
  static constexpr std::string_view words[] = {"circle", "square"};
  static constexpr EnumLayout layout{words, false};
};

namespace {

// A record with a field of every reader kind: required text and u32 first, then optional ones.
struct Sample {
  // name and rev are marked required in sample_fields, and every other field keeps its default
  // when it is absent.
  std::string name;
  std::uint32_t rev = 0;
  Color color = Color::unknown;
  // The optional members also accept an explicit null and stay empty. tags and flag refuse null
  // (see SharedErrors).
  std::optional<Shape> shape;
  bool flag = false;
  std::vector<std::string> tags;
  std::optional<double> min;
  std::optional<boost::json::value> def;

  static const RecordLayout& json_layout();
};

// The order here is also the position order of the array form: element i of ["n",7,...] fills
// field i.
constexpr FieldLayout sample_fields[] = {
    field<&Sample::name>("name", Presence::required),
    field<&Sample::rev>("rev", Presence::required),
    field<&Sample::color>("color"),
    field<&Sample::shape>("shape"),
    field<&Sample::flag>("flag"),
    field<&Sample::tags>("tags"),
    field<&Sample::min>("min"),
    field<&Sample::def>("def"),
};

const RecordLayout& Sample::json_layout() {
  // The record name becomes part of messages such as "expected struct Sample"; the static
  // constexpr object keeps the returned reference valid.
  static constexpr RecordLayout layout{"Sample", sample_fields};
  return layout;
}

// The same fields, read strictly: unknown keys refused and the array form complete.
struct StrictSample : Sample {
  static const RecordLayout& json_layout() {
    // The two trues turn on unknown-key refusal and full array length. The tests only show their
    // combined effect, so which flag does which is not separated here.
    static constexpr RecordLayout layout{"StrictSample", sample_fields, true, true};
    return layout;
  }
};

std::string text_error(std::string_view text) {
  auto r = read_text<Sample>(text);
  return r ? std::string("ok") : r.error();
}

std::string tree_error(std::string_view text) {
  // A parse failure is prefixed so that it cannot be taken for a reader error.
  auto v = parse(text);
  if (!v) return "bad fixture: " + v.error();
  auto r = read_tree<Sample>(*v);
  return r ? std::string("ok") : r.error();
}

TEST(RecordReader, ReadsObjectAndArrayFormsAlike) {
  // These are an object, an array, and a reordered object that uses the single-key map form for
  // both enums plus an unknown "other" key. Sample is not strict, so that key is skipped together
  // with its nested value.
  const char* forms[] = {
      R"({"name":"n","rev":7,"color":"green","shape":"square","flag":true,"tags":["a","b"],
          "min":1,"def":{"z":1,"a":[2]}})",
      R"(["n",7,"green","square",true,["a","b"],1.0,{"z":1,"a":[2]}])",
      R"({"def":{"z":1,"a":[2]},"min":1.0,"tags":["a","b"],"flag":true,"shape":{"square":null},
          "color":{"green" : null },"rev":7,"name":"n","other":[1,{"deep":[null]}]})",
  };
  for (const char* text : forms) {
    auto from_text = read_text<Sample>(text);
    // The fixtures are valid JSON, so the parse result is dereferenced unchecked.
    auto from_tree = read_tree<Sample>(*parse(text));
    for (const auto* s : {&from_text, &from_tree}) {
      ASSERT_TRUE(*s) << text << ": " << s->error();
      const Sample& r = **s;
      EXPECT_EQ(r.name, "n");
      EXPECT_EQ(r.rev, 7u);
      EXPECT_EQ(r.color, Color::green);
      EXPECT_EQ(r.shape, Shape::square);
      EXPECT_TRUE(r.flag);
      EXPECT_EQ(r.tags, (std::vector<std::string>{"a", "b"}));
      EXPECT_EQ(r.min, 1.0);
      ASSERT_TRUE(r.def);
      EXPECT_EQ(boost::json::serialize(*r.def), R"({"z":1,"a":[2]})");
    }
  }
}

TEST(RecordReader, GivesDefaultsForAbsentAndNullOptionalFields) {
  // The third text spells out null for each optional<> field, which must match absence.
  for (const char* text :
       {R"({"name":"n","rev":0})", R"(["n",0])", R"({"name":"n","rev":0,"shape":null,"min":null,"def":null})"}) {
    auto r = read_text<Sample>(text);
    ASSERT_TRUE(r) << text;
    EXPECT_EQ(r->color, Color::unknown);
    EXPECT_FALSE(r->shape);
    EXPECT_FALSE(r->flag);
    EXPECT_TRUE(r->tags.empty());
    EXPECT_FALSE(r->min);
    EXPECT_FALSE(r->def);
  }
  EXPECT_EQ(read_text<Sample>(R"({"name":"n","rev":0,"color":"purple"})")->color, Color::unknown);
  EXPECT_EQ(read_text<Sample>(R"({"name":"n","rev":0,"color":"Red"})")->color, Color::unknown);
}

// Errors that read alike from text and from a tree (text adds the position).
TEST(RecordReader, SharedErrors) {
  struct Case {
    const char* text;
    const char* error;
  };
  // 4294967296 is 2^32, one past the u32 maximum, so it is an invalid value. 2.0 and 2e0 carry a
  // point or exponent and are read as floats, so they are a type error. 2^64 overflows the u64
  // mantissa and is read as a double, then reported as a floating point value. Quotes and newlines
  // are escaped inside messages.
  const Case cases[] = {
      {R"(5)", "invalid type: integer `5`, expected struct Sample"},
      {R"("x")", "invalid type: string \"x\", expected struct Sample"},
      {R"(null)", "invalid type: null, expected struct Sample"},
      {R"({"rev":1})", "missing field `name`"},
      {R"({})", "missing field `name`"},
      {R"({"name":"n"})", "missing field `rev`"},
      {R"(["n"])", "invalid length 1, expected struct Sample with 8 elements"},
      {R"([])", "invalid length 0, expected struct Sample with 8 elements"},
      {R"({"name":5,"rev":1})", "invalid type: integer `5`, expected a string"},
      {R"({"name":"n","rev":1,"flag":null})", "invalid type: null, expected a boolean"},
      {R"({"name":"n","rev":1,"tags":null})", "invalid type: null, expected a sequence"},
      {R"({"name":"n","rev":1,"tags":{}})", "invalid type: map, expected a sequence"},
      {R"({"name":"n","rev":1,"tags":["a",1]})", "invalid type: integer `1`, expected a string"},
      {R"({"name":"n","rev":1,"min":"5"})", "invalid type: string \"5\", expected f64"},
      {R"({"name":"n","rev":1,"min":true})", "invalid type: boolean `true`, expected f64"},
      {R"({"name":"n","rev":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"name":"n","rev":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"name":"n","rev":2.0})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"name":"n","rev":2e0})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"name":"n","rev":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u32"},
      {R"({"name":"n","rev":"2"})", "invalid type: string \"2\", expected u32"},
      {R"({"name":"n","rev":[]})", "invalid type: sequence, expected u32"},
      {R"({"name":"a\"b\n","rev":1,"flag":"a\"b\n"})", "invalid type: string \"a\\\"b\\n\", expected a boolean"},
      {R"({"name":"n","rev":1,"shape":"triangle"})", "unknown variant `triangle`, expected `circle` or `square`"},
      {R"({"name":"n","rev":1,"shape":{"triangle":null}})",
       "unknown variant `triangle`, expected `circle` or `square`"},
      {R"({"name":"n","rev":1,"color":{"red":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"name":"n","rev":1,"color":{"red":null,"blue":null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"name":"n","rev":1,"color":{}})", "invalid value: map, expected map with a single key"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tree_error(c.text), c.error) << c.text;
    const std::string from_text = text_error(c.text);
    EXPECT_EQ(from_text.substr(0, from_text.find(" at line ")), c.error) << c.text;
    EXPECT_NE(from_text.find(" at line 1 column "), std::string::npos) << from_text;
  }
}

// Errors that differ between text and tree.
TEST(RecordReader, TextAndTreeDifferences) {
  struct Case {
    const char* text;
    const char* text_error;
    const char* tree_error;
  };
  // Column 36 is the start of the ninth element, "extra". Column 29 is the first byte of the color
  // value after `"color":`, where the text route refuses a wrong JSON type outright. A tree has
  // already merged repeated keys, so only text can report them.
  const Case cases[] = {
      // Too many values in array form.
      {R"(["n",1,"red","circle",false,[],1,2,"extra"])", "trailing characters at line 1 column 36",
       "invalid length 9, expected fewer elements in array"},
      // An enumeration of the wrong JSON type.
      {R"({"name":"n","rev":1,"color":5})", "expected value at line 1 column 29",
       "invalid type: integer `5`, expected string or map"},
      {R"({"name":"n","rev":1,"color":null})", "expected value at line 1 column 29",
       "invalid type: null, expected string or map"},
      {R"({"name":"n","rev":1,"color":["red"]})", "expected value at line 1 column 29",
       "invalid type: sequence, expected string or map"},
      // A repeated key: text refuses it, a tree has kept the last value.
      {R"({"name":"n","rev":1,"name":"m"})", "duplicate field `name` at line 1 column 26", "ok"},
      {R"({"name":"n","rev":1,"min":null,"min":null})", "duplicate field `min` at line 1 column 36", "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_error(c.text), c.text_error) << c.text;
    EXPECT_EQ(tree_error(c.text), c.tree_error) << c.text;
  }
}

TEST(RecordReader, TextErrorsNameTheirLineAndColumn) {
  EXPECT_EQ(text_error("{\n  \"name\": \"n\",\n  \"rev\": 1\n}"), "ok");
  EXPECT_EQ(text_error("{\n  \"name\": \"n\",\n  \"rev\": true\n}"),
            "invalid type: boolean `true`, expected u32 at line 3 column 13");
  EXPECT_EQ(text_error("{\n  \"name\": \"n\"\n}"), "missing field `rev` at line 3 column 1");
  EXPECT_EQ(text_error("{\"name\":\"n\",\"rev\":1} x"), "trailing characters at line 1 column 22");
  // The text is 19 bytes long. position_at clamps an end-of-text offset to the last byte, which
  // gives column 19.
  EXPECT_EQ(text_error("{\"name\":\"n\",\"rev\":1"), "EOF while parsing an object at line 1 column 19");
}

TEST(RecordReader, StrictRecordsRefuseUnknownKeysAndShortArrays) {
  EXPECT_FALSE(read_text<StrictSample>(R"({"name":"n","rev":1,"x":1})"));
  EXPECT_EQ(read_tree<StrictSample>(*parse(R"({"name":"n","rev":1,"x":1})")).error(),
            "unknown field `x`, expected one of `name`, `rev`, `color`, `shape`, `flag`, `tags`, "
            "`min`, `def`");
  EXPECT_EQ(read_text<StrictSample>(R"(["n",1,"red","circle",false,[],1])").error(),
            "invalid length 7, expected struct StrictSample with 8 elements at line 1 column 33");
  EXPECT_TRUE(read_text<StrictSample>(R"(["n",1,"red","circle",false,[],1,null])"));
  EXPECT_TRUE(read_tree<StrictSample>(*parse(R"(["n",1,"red","circle",false,[],1,null])")));
}

// The same fields, whose array form must hold at least the first six values.
struct SixOrMore : Sample {
  static const RecordLayout& json_layout() {
    // The array may stop after its sixth value, `tags`, but no earlier. The message still states
    // the full count of 8.
    static constexpr RecordLayout layout{.name = "SixOrMore", .fields = sample_fields, .min_array_length = 6};
    return layout;
  }
};

TEST(RecordReader, MinimumArrayLengthHoldsForOptionalFields) {
  // The second form fills all eight fields and uses null for `shape`.
  for (const char* text : {R"(["n",1,"red","circle",false,[]])", R"(["n",1,"red",null,false,[],1,null])"}) {
    EXPECT_TRUE(read_text<SixOrMore>(text)) << text;
    EXPECT_TRUE(read_tree<SixOrMore>(*parse(text))) << text;
  }
  const char* short_form = R"(["n",1,"red","circle",false])";
  EXPECT_EQ(read_text<SixOrMore>(short_form).error(),
            "invalid length 5, expected struct SixOrMore with 8 elements at line 1 column 28");
  EXPECT_EQ(read_tree<SixOrMore>(*parse(short_form)).error(),
            "invalid length 5, expected struct SixOrMore with 8 elements");
  // The object form is not affected.
  EXPECT_TRUE(read_text<SixOrMore>(R"({"name":"n","rev":1})"));
}

TEST(RecordReader, ReadsPairsAndRawValues) {
  using Span = std::pair<std::uint64_t, std::uint64_t>;
  // A pair reads as a two-element tuple. Text and tree disagree about extra elements just as they
  // do for records.
  EXPECT_EQ(read_text<Span>("[3, 4]"), (Span{3, 4}));
  EXPECT_EQ(read_text<Span>("[3]").error(), "invalid length 1, expected a tuple of size 2 at line 1 column 3");
  EXPECT_EQ(read_text<Span>("[]").error(), "invalid length 0, expected a tuple of size 2 at line 1 column 2");
  EXPECT_EQ(read_text<Span>("[1,2,3]").error(), "trailing characters at line 1 column 6");
  EXPECT_EQ(read_tree<Span>(*parse("[1,2,3]")).error(), "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(read_tree<Span>(*parse("[1]")).error(), "invalid length 1, expected a tuple of size 2");

  // RawJson keeps the exact source slice, inner spaces and "2.50" included.
  auto raw = read_text<std::vector<RawJson>>(R"([ {"a" : 1}, "x\"y", 2.50 ])");
  ASSERT_TRUE(raw);
  ASSERT_EQ(raw->size(), 3u);
  EXPECT_EQ((*raw)[0].text, R"({"a" : 1})");
  EXPECT_EQ((*raw)[1].text, R"("x\"y")");
  EXPECT_EQ((*raw)[2].text, "2.50");
  // A tree keeps no text of its own: its values are written compact.
  auto from_tree = read_tree<std::vector<RawJson>>(*parse(R"([ {"a" : 1}, 2.50 ])"));
  ASSERT_TRUE(from_tree);
  EXPECT_EQ((*from_tree)[0].text, R"({"a":1})");
  // The tree route writes the parsed double compact, so 2.50 becomes "2.5".
  EXPECT_EQ((*from_tree)[1].text, "2.5");
}

TEST(RecordReader, ReadsUnsignedBordersFromTreesBuiltInCode) {
  // Trees built by code hold non-negative integers as int64.
  boost::json::object o{{"name", "n"}, {"rev", 4294967295LL}};
  EXPECT_EQ(read_tree<Sample>(o)->rev, 4294967295u);
  o["rev"] = -1;
  EXPECT_EQ(read_tree<Sample>(o).error(), "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(read_text<std::uint8_t>("255"), 255);
  // 256 exceeds the u8 maximum of 255, and the error points at the last digit, column 3.
  EXPECT_EQ(read_text<std::uint8_t>("256").error(),
            "invalid value: integer `256`, expected u8 at line 1 column 3");
  // 2^64 - 1 still fits the tokenizer's u64 mantissa, so it stays an integer.
  EXPECT_EQ(read_text<std::uint64_t>("18446744073709551615"), 18446744073709551615ULL);
}

}  // namespace
}  // namespace quenlor::json
