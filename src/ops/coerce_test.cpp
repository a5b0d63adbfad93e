/*
 * Exercises Operation::coerce and Operation::missing against operations built from compact catalog
 * JSON, checking both the coerced JSON value and the exact problem text. Most cases go through
 * coerced, which turns a success into "= " plus compact JSON and a failure into its message, so
 * one string comparison covers either outcome. expect_outcomes runs a table of such rows against
 * the shared things operation, whose parameters cover each kind and check. Tests that need a
 * problem's kind, field, operation or allowed list call coerce directly.
 */
#include <string>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/writer.h"
#include "ops/operation.h"
#include "operation_fixture.h"

namespace quenlor::ops {
namespace {

using test::fixture;

// A single uuid path parameter whose name differs from the lookup below only in case, showing that
// field lookup is case-sensitive.
const SharedOperation get_client = fixture(R"({"id":"clients.getClient","summary":"Get a client",
  "method":"GET","path":"/clients/{clientId}","class":"read","page":"none",
  "params":[{"n":"clientId","in":"path","t":"string","req":true,"fmt":"uuid"}]})");

// One parameter of every kind and check.
const SharedOperation things = fixture(R"({"id":"things.update","summary":"S","method":"PATCH",
  "path":"/things/{id}","class":"write","page":"none","body":"fields","params":[
    {"n":"id","in":"path","t":"string","req":true,"fmt":"uuid"},
    {"n":"order","in":"query","t":"string","enum":["asc","desc"],"maxLen":1,"fmt":"uuid"},
    {"n":"code","in":"body","t":"integer","enum":["1","x"],"min":5},
    {"n":"limit","in":"query","t":"integer","min":1,"max":100},
    {"n":"big","in":"body","t":"integer"},
    {"n":"ratio","in":"body","t":"number","min":0.5,"max":2147483647},
    {"n":"amount","in":"body","t":"number","min":-9007199254740991,"max":1e21},
    {"n":"x","in":"body","t":"number"},
    {"n":"flag","in":"body","t":"boolean","null":true},
    {"n":"tags","in":"body","t":"array","min":-1,"max":5,"minLen":2,"maxLen":3,"fmt":"date"},
    {"n":"meta","in":"body","t":"object"},
    {"n":"any","in":"body","t":"json","null":true},
    {"n":"note","in":"body","t":"string","null":true,"minLen":1,"maxLen":3},
    {"n":"plain","in":"body","t":"string"},
    {"n":"label","in":"body","t":"string","null":true},
    {"n":"when","in":"body","t":"string","fmt":"date-time"},
    {"n":"mail","in":"body","t":"string","fmt":"email"},
    {"n":"site","in":"body","t":"string","fmt":"uri"},
    {"n":"odd","in":"body","t":"text","maxLen":2,"fmt":"email"}]})");

// "= <compact JSON>" for a value, the message for a problem.
std::string coerced(const Operation& op, std::string_view name, std::string_view text) {
  // The "= " prefix keeps a value from ever matching a message: a nullable field given "null"
  // yields "= null", while a plain string field given the same text yields "= \"null\"" with
  // quotes.
  auto r = op.coerce(name, text);
  return r ? "= " + json::to_text(*r) : r.error().message;
}

// One table row: the field name, the raw text typed for it, and the exact string coerced should
// return.
struct Case {
  const char* name;
  const char* text;
  const char* outcome;
};

void expect_outcomes(std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    // All rows share this one assertion, so the streamed name and text identify which row failed.
    EXPECT_EQ(coerced(*things, c.name, c.text), c.outcome) << c.name << " " << c.text;
  }
}

TEST(Coerce, UnknownFieldListsEveryField) {
  // "clientid" misses "clientId" only by case, yet it is reported as unknown_field, with every
  // real name offered as an allowed value.
  auto r = get_client->coerce("clientid", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            InputProblem("clients.getClient", "clientid", ProblemKind::unknown_field,
                         "clients.getClient has no field \"clientid\". Fields: clientId.", {"clientId"}));
  // With no parameters the name list is empty, so the message ends in "Fields: ." and the allowed
  // list is empty too.
  auto none = fixture(R"({"id":"a.b","summary":"S","method":"GET","path":"/a","class":"read",
                          "page":"none","params":[]})")
                  ->coerce("x", "1");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "a.b has no field \"x\". Fields: .");
  EXPECT_TRUE(none.error().allowed.empty());
  // The unknown-field problem offers one allowed entry per parameter, here every parameter of
  // things, because "Limit" is not "limit".
  EXPECT_EQ(things->coerce("Limit", "5").error().allowed.size(), things->params.size());
}

TEST(Coerce, LiteralNullOnlyWhereAccepted) {
  // Only the exact text "null" becomes JSON null, and only on a nullable field; other spellings or
  // padding stay strings, and a non-nullable integer refuses it. meta is not nullable but parses
  // its text as JSON, so null passes there, while when checks "null" as a string against its
  // date-time format.
  expect_outcomes({
      {"note", "null", "= null"},
      {"flag", "null", "= null"},
      {"any", "null", "= null"},
      {"plain", "null", "= \"null\""},
      {"label", "NULL", "= \"NULL\""},
      {"label", "Null", "= \"Null\""},
      {"label", " null", "= \" null\""},
      {"any", "NULL", "any must be JSON."},
      {"limit", "null", "limit must be a whole number."},
      {"meta", "null", "= null"},  // read as JSON: null is a JSON document
      {"when", "null", "when must be a valid date and time (RFC 3339, e.g. 2026-11-21T17:00:00Z)."},
  });
}

TEST(Coerce, AllowedValuesDecideAtOnce) {
  // Allowed values are matched exactly and case-sensitively before any parsing by kind. For code,
  // an integer field with min 5, the match "1" comes back as the string "1" and the bound is never
  // applied.
  expect_outcomes({
      // A match skips the length (maxLen 1) and format (uuid) checks.
      {"order", "asc", "= \"asc\""},
      {"order", "ASC", "order must be one of: asc, desc."},
      {"order", "", "order must be one of: asc, desc."},
      // Whatever the kind: an integer field's allowed value stays a string, bounds unchecked.
      {"code", "x", "= \"x\""},
      {"code", "1", "= \"1\""},
      {"code", "2", "code must be one of: 1, x."},
  });
  // The failure's allowed list is the field's own list in catalog order, so a caller can offer
  // exactly these choices.
  const auto problem = things->coerce("order", "ASC").error();
  EXPECT_EQ(problem.allowed, (std::vector<std::string>{"asc", "desc"}));
  EXPECT_EQ(problem.kind, ProblemKind::invalid_value);
  EXPECT_EQ(problem.field, "order");
  EXPECT_EQ(problem.operation, "things.update");
}

TEST(Coerce, Integers) {
  // One sign and any number of leading zeros are accepted; spaces, fractions, exponents,
  // separators and non-ASCII digits are not. The negative range reaches one further than the
  // positive, so -9223372036854775808 passes while 9223372036854775808 fails; limit's min and max
  // are applied after parsing.
  expect_outcomes({
      {"big", "+5", "= 5"},
      {"big", "-0", "= 0"},
      {"big", "007", "= 7"},
      {"big", "-5", "= -5"},
      {"big", "9223372036854775807", "= 9223372036854775807"},
      {"big", "-9223372036854775808", "= -9223372036854775808"},
      {"big", "+0009223372036854775807", "= 9223372036854775807"},
      {"big", "9223372036854775808", "big must be a whole number."},
      {"big", "-9223372036854775809", "big must be a whole number."},
      {"big", "99999999999999999999999", "big must be a whole number."},
      {"big", " 5", "big must be a whole number."},
      {"big", "5 ", "big must be a whole number."},
      {"big", "5.0", "big must be a whole number."},
      {"big", "1e3", "big must be a whole number."},
      {"big", "1_000", "big must be a whole number."},
      {"big", "", "big must be a whole number."},
      {"big", "-", "big must be a whole number."},
      {"big", "+", "big must be a whole number."},
      {"big", "+-5", "big must be a whole number."},
      {"big", "--5", "big must be a whole number."},
      {"big", "٣", "big must be a whole number."},
      {"limit", "0", "limit must be at least 1."},
      {"limit", "-3", "limit must be at least 1."},
      {"limit", "101", "limit must be at most 100."},
      {"limit", "1", "= 1"},
      {"limit", "100", "= 100"},
  });
  // Non-negative results are unsigned JSON integers, negative ones signed.
  EXPECT_TRUE(things->coerce("big", "-0")->is_uint64());
  // A positive or signed-zero result is held as uint64: "-0" has magnitude zero and takes the
  // non-negative branch, so only a non-zero magnitude after "-" gives int64.
  EXPECT_TRUE(things->coerce("big", "+5")->is_uint64());
  EXPECT_TRUE(things->coerce("big", "-5")->is_int64());
}

TEST(Coerce, Numbers) {
  // 1e-400 underflows to 0.0 and passes, while 1e400 overflows to infinity and is refused as not
  // finite, as are nan and inf. A bound prints in fixed notation without a fraction, so max 1e21
  // reads as 1 followed by 21 zeros.
  expect_outcomes({
      {"x", "3", "= 3.0"},
      {"x", ".5", "= 0.5"},
      {"x", "5.", "= 5.0"},
      {"x", "+5.5", "= 5.5"},
      {"x", "-2.5e-3", "= -0.0025"},
      {"x", "1E2", "= 100.0"},
      {"x", "007", "= 7.0"},
      {"x", "1e-400", "= 0.0"},
      {"x", "1e400", "x must be a number."},
      {"x", "-1e400", "x must be a number."},
      {"x", "nan", "x must be a number."},
      {"x", "inf", "x must be a number."},
      {"x", "-Infinity", "x must be a number."},
      {"x", ".", "x must be a number."},
      {"x", "", "x must be a number."},
      {"x", "1e", "x must be a number."},
      {"x", "+-1", "x must be a number."},
      {"x", "1,5", "x must be a number."},
      {"x", " 1", "x must be a number."},
      {"x", "0x10", "x must be a number."},
      {"ratio", "0.4", "ratio must be at least 0.5."},
      {"ratio", "0.5", "= 0.5"},
      {"ratio", "2147483647", "= 2147483647.0"},
      {"ratio", "2147483647.5", "ratio must be at most 2147483647."},
      {"amount", "-9007199254740992", "amount must be at least -9007199254740991."},
      {"amount", "1e22", "amount must be at most 1000000000000000000000."},
  });
  // Even a whole decimal text like "3" is held as a double for a number field, which is why it
  // prints as 3.0.
  EXPECT_TRUE(things->coerce("x", "3")->is_double());
}

TEST(Coerce, Booleans) {
  expect_outcomes({
      {"flag", "true", "= true"},
      {"flag", "false", "= false"},
      {"flag", "True", "flag must be true or false."},
      {"flag", "1", "flag must be true or false."},
      {"flag", "yes", "flag must be true or false."},
  });
  // The boolean failure offers exactly true and false, in that order.
  EXPECT_EQ(things->coerce("flag", "True").error().allowed, (std::vector<std::string>{"true", "false"}));
}

TEST(Coerce, JsonKinds) {
  // Array, object and json fields all parse the text as one JSON document and never check its type
  // against the field kind: tags, an array field, takes an object, a number or a string. Outer
  // whitespace is allowed; a second document is not. A number document then meets min and max, and
  // a decoded string meets length before format, so "\"x\"" fails length while "\"a-b\"" passes
  // length and fails the date format.
  expect_outcomes({
      {"tags", "[1,2]", "= [1,2]"},
      {"tags", " {\"b\":1,\"a\":[]} ", "= {\"b\":1,\"a\":[]}"},
      {"tags", "a,b", "tags must be JSON."},
      {"tags", "[1,2", "tags must be JSON."},
      {"tags", "", "tags must be JSON."},
      {"tags", "[1] [2]", "tags must be JSON."},
      // A number takes the number bounds, a string the length and format checks.
      {"tags", "5", "= 5"},
      {"tags", "6", "tags must be at most 5."},
      {"tags", "-1.5", "tags must be at least -1."},
      {"tags", "\"2026-11-21\"", "tags must be at most 3 characters."},
      {"tags", "\"x\"", "tags must be at least 2 characters."},
      {"tags", "\"a-b\"", "tags must be a valid date (YYYY-MM-DD)."},
      {"meta", "true", "= true"},
      {"meta", "[]", "= []"},
      {"any", "2.50", "= 2.5"},
      {"any", "\"\\u00e9\"", "= \"é\""},
  });
  // The parser refuses arrays nested 200 deep yet accepts 128 deep, so its depth limit lies
  // between the two.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  EXPECT_EQ(coerced(*things, "any", deep), "any must be JSON.");
  const std::string fine = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(things->coerce("any", fine));
}

TEST(Coerce, LengthsCountCharacters) {
  // Lengths count Unicode scalar values, not bytes: three CJK characters, or three emoji of four
  // UTF-8 bytes each, fit maxLen 3. odd has kind "text" yet is still checked as a string, with
  // length tested before format, so "abc" reports length and "ab" reports format.
  expect_outcomes({
      {"note", "中文字", "= \"中文字\""},
      {"note", "中文字x", "note must be at most 3 characters."},
      {"note", "é", "= \"é\""},
      {"note", "", "note must be at least 1 characters."},
      {"note", "😀😀😀", "= \"😀😀😀\""},
      {"odd", "ab", "odd must be a valid email address."},
      {"odd", "abc", "odd must be at most 2 characters."},
  });
}

TEST(Coerce, Formats) {
  // The uuid check accepts uppercase hex but requires the hyphens and rejects braces; date-time
  // needs an offset and an uppercase T. site's uri format lets any text through, and plain strings
  // keep their spaces untrimmed.
  expect_outcomes({
      {"id", "123E4567-E89B-12D3-A456-426614174000", "= \"123E4567-E89B-12D3-A456-426614174000\""},
      {"id", "123e4567e89b12d3a456426614174000", "id must be a valid id (UUID)."},
      {"id", "{123e4567-e89b-12d3-a456-426614174000}", "id must be a valid id (UUID)."},
      {"id", "123e4567-e89b-12d3-a456-42661417400g", "id must be a valid id (UUID)."},
      {"when", "2026-11-21T17:00:00Z", "= \"2026-11-21T17:00:00Z\""},
      {"when", "2026-11-21T17:00:00", "when must be a valid date and time (RFC 3339, e.g. 2026-11-21T17:00:00Z)."},
      {"when", "2026-11-21t17:00:00Z",
       "when must be a valid date and time (RFC 3339, e.g. 2026-11-21T17:00:00Z)."},
      {"mail", "a@b.c", "= \"a@b.c\""},
      {"mail", "@b.c", "mail must be a valid email address."},
      {"site", "anything at all", "= \"anything at all\""},
      {"plain", "  kept as typed  ", "= \"  kept as typed  \""},
  });
}

TEST(Missing, RequiredFieldsWithoutDefaultInCatalogOrder) {
  // missing lists required parameters, in parameter order, that have no default or only a null
  // default and whose name is absent as a key. d, with default 25, never shows, and a key whose
  // value is null still counts as given.
  const auto op = fixture(R"({"id":"a.b","summary":"S","method":"POST","path":"/a","class":"write",
    "page":"none","params":[
      {"n":"z","in":"body","t":"string","req":true},
      {"n":"opt","in":"body","t":"string"},
      {"n":"d","in":"body","t":"integer","req":true,"def":25},
      {"n":"dnull","in":"body","t":"string","req":true,"null":true,"def":null},
      {"n":"a","in":"body","t":"string","req":true}]})");
  // The returned views are copied into owned strings so the result can be compared after the
  // parsed object is gone.
  auto names = [&](std::string_view inputs) {
    const auto v = json::parse(inputs)->as_object();
    std::vector<std::string> out;
    for (auto n : op->missing(v)) out.emplace_back(n);
    return out;
  };
  EXPECT_EQ(names("{}"), (std::vector<std::string>{"z", "dnull", "a"}));
  EXPECT_EQ(names(R"({"a":1,"opt":2})"), (std::vector<std::string>{"z", "dnull"}));
  EXPECT_EQ(names(R"({"a":null,"z":null,"dnull":null})"), std::vector<std::string>{});
  // A null "def" in the catalog reads back as no default at all, which is why dnull is reported
  // missing.
  EXPECT_EQ(op->param("dnull")->def, std::nullopt);
  EXPECT_EQ(op->param("missing"), nullptr);
  // param returns a pointer into params, so it stays valid only while params is unchanged.
  EXPECT_EQ(op->param("a"), &op->params[4]);
  EXPECT_EQ(op->param("A"), nullptr);
}

}  // namespace
}  // namespace quenlor::ops
