/*
 * Tests the JSON readers of Param, AgentEntry, Operation and Command. Most samples are read both
 * from text and from a parsed tree, and the two results are compared. The helpers read_both and
 * expect_error check that both paths agree on the record or on the error, with text errors
 * carrying an added " at line L column C". The cases cover the object and positional array forms,
 * absent, null and unknown keys, integer borders, and errors that only one of the two paths
 * raises, such as duplicate keys in text or extra array elements.
 */
#include <string>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/writer.h"
#include "ops/agent_entry.h"
#include "ops/command.h"
#include "ops/operation.h"
#include "ops/param.h"

namespace quenlor::ops {
namespace {

// The built-in entry of clients.getClient, keys in the order the catalog writes them.
constexpr std::string_view get_client = R"({"id":"clients.getClient","summary":"Get a client",
  "about":"Returns one visible client with its contacts, invitations, tags, and custom-field values.",
  "method":"GET","path":"/clients/{clientId}","class":"read","page":"none",
  "params":[{"n":"clientId","in":"path","t":"string","req":true,"fmt":"uuid"}],
  "agent":{"tool":"quenlor_get_client","rev":8,"risk":"read","approval":"allow",
           "idem":"not_applicable","exec":"inline","out":"inline"}})";

// Parses test text into a tree. On a parse failure it records a test failure and returns a null
// value, so the tree read then fails as well instead of the test crashing.
boost::json::value tree(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text << ": " << v.error();
  return v ? *v : boost::json::value();
}

// The error of reading `text` as R from text and from its tree; "ok" when it reads.
template <class R>
std::pair<std::string, std::string> errors(std::string_view text) {
  // Feeds the same text through the string_view overload and through the value overload; the
  // errors are returned raw, so the text error still holds its position.
  auto from_text = R::from_json(text);
  auto from_tree = R::from_json(tree(text));
  return {from_text ? "ok" : from_text.error(), from_tree ? "ok" : from_tree.error()};
}

// Checks an error that reads alike from text and tree; text adds a position.
template <class R>
void expect_error(std::string_view text, const std::string& error) {
  const auto [t, v] = errors<R>(text);
  EXPECT_EQ(v, error) << text;
  // Cuts the position suffix off the text error before comparing it, and the next check separately
  // requires that suffix to be there.
  EXPECT_EQ(t.substr(0, t.find(" at line ")), error) << text;
  EXPECT_NE(t.find(" at line "), std::string::npos) << text << ": " << t;
}

// Reads `text` both ways and checks that text and tree give the same record.
template <class R>
R read_both(std::string_view text) {
  auto from_text = R::from_json(text);
  auto from_tree = R::from_json(tree(text));
  EXPECT_TRUE(from_text) << text << ": " << from_text.error();
  EXPECT_TRUE(from_tree) << text << ": " << from_tree.error();
  // On failure it returns a default record, so the caller's equality checks fail softly instead of
  // dereferencing an error.
  if (!from_text || !from_tree) return R{};
  // Operation reads yield a shared pointer, so each result is dereferenced twice to compare the
  // records themselves.
  if constexpr (std::is_same_v<R, Operation>) {
    EXPECT_EQ(**from_text, **from_tree) << text;
    return **from_text;
  } else {
    EXPECT_EQ(*from_text, *from_tree) << text;
    return *from_text;
  }
}

// ---- Param ----

TEST(Param, AbsentKeysTakeTheirDefaults) {
  // Only the three required keys are given, so every other member must keep its in-class default.
  const Param p = read_both<Param>(R"({"n":"q","in":"query","t":"string"})");
  EXPECT_EQ(p.name, "q");
  EXPECT_EQ(p.location, Location::query);
  EXPECT_EQ(p.kind, Kind::string);
  EXPECT_FALSE(p.required);
  EXPECT_FALSE(p.nullable);
  EXPECT_TRUE(p.allowed.empty());
  EXPECT_FALSE(p.format || p.min || p.max || p.min_len || p.max_len || p.def || p.description);

  // The array form gives the required values by position and may stop right after them.
  EXPECT_EQ(read_both<Param>(R"(["q","query","string"])"), p);
  // An explicit null for an optional key reads the same as leaving it out; "def":null in
  // particular leaves def empty rather than keeping a null value.
  const Param nulls = read_both<Param>(
      R"({"n":"q","in":"query","t":"string","fmt":null,"min":null,"max":null,"minLen":null,
          "maxLen":null,"def":null,"d":null})");
  EXPECT_EQ(nulls, p);

  // Unrecognised words for location and kind load as unknown instead of failing the read.
  const Param unknown = read_both<Param>(R"({"n":"q","in":"cookie","t":"text"})");
  EXPECT_EQ(unknown.location, Location::unknown);
  EXPECT_EQ(unknown.kind, Kind::unknown);
}

TEST(Param, ReadsEveryKeyInObjectAndArrayForm) {
  // Numbers written as 100.0 or 2e3 read to the same doubles as 100 and 2000, and the default
  // object keeps its key order z, a when written back.
  const Param object = read_both<Param>(
      R"({"n":"limit","in":"query","t":"integer","req":true,"null":true,"enum":["a","b"],
          "fmt":"uuid","min":1,"max":100.0,"minLen":0,"maxLen":2e3,"def":{"z":1,"a":[25]},
          "d":"How many"})");
  EXPECT_TRUE(object.required);
  EXPECT_TRUE(object.nullable);
  EXPECT_EQ(object.allowed, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(object.format, "uuid");
  EXPECT_EQ(object.min, 1.0);
  EXPECT_EQ(object.max, 100.0);
  EXPECT_EQ(object.min_len, 0.0);
  EXPECT_EQ(object.max_len, 2000.0);
  ASSERT_TRUE(object.def);
  EXPECT_EQ(json::to_text(*object.def), R"({"z":1,"a":[25]})");
  EXPECT_EQ(object.description, "How many");

  // Positional order follows the field table: n, in, t, req, null, enum, fmt, min, max, minLen,
  // maxLen, def, d.
  const Param array = read_both<Param>(
      R"(["limit","query","integer",true,true,["a","b"],"uuid",1.0,100,0.0,2000,
          {"z":1,"a":[25]},"How many"])");
  EXPECT_EQ(array, object);
}

TEST(Param, KeepsDefaultsExactlyAsWritten) {
  struct Case {
    const char* def;
    boost::json::kind kind;
  };
  // Each default must keep its JSON kind: 25 and 0 stay unsigned integers, -3 a signed one, 2.5 a
  // double, and object keys stay in their written order.
  const Case cases[] = {
      {"25", boost::json::kind::uint64},   {"-3", boost::json::kind::int64},
      {"2.5", boost::json::kind::double_}, {"0", boost::json::kind::uint64},
      {"false", boost::json::kind::bool_}, {R"("")", boost::json::kind::string},
      {"[]", boost::json::kind::array},    {R"({"b":1,"a":2})", boost::json::kind::object},
  };
  for (const auto& c : cases) {
    // Builds, for example, {"n":"q","in":"body","t":"json","def":-3} and expects writing def back
    // to give exactly the written text.
    const Param p = read_both<Param>(std::string(R"({"n":"q","in":"body","t":"json","def":)") + c.def + "}");
    ASSERT_TRUE(p.def) << c.def;
    EXPECT_EQ(p.def->kind(), c.kind) << c.def;
    EXPECT_EQ(json::to_text(*p.def), c.def);
  }
}

TEST(Param, UnknownKeysAreSkippedWithTheirValues) {
  // Unknown keys, including ones that differ only in case such as Min, N and Req, are skipped
  // together with any nested values.
  const Param p =
      read_both<Param>(R"({"x":[1,{"y":null}],"n":"q","Min":"no","in":"query","N":5,"t":"string","Req":{}})");
  EXPECT_EQ(p, read_both<Param>(R"({"n":"q","in":"query","t":"string"})"));
}

TEST(Param, Errors) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Error texts name the type found, with its value, and then what was expected. A word given as
  // an object is read as a map that must hold a single key.
  const Case cases[] = {
      {R"("q")", "invalid type: string \"q\", expected struct Param"},
      {R"(7)", "invalid type: integer `7`, expected struct Param"},
      {R"({"in":"query","t":"string"})", "missing field `n`"},
      {R"({"n":"q","t":"string"})", "missing field `in`"},
      {R"({"n":"q"})", "missing field `in`"},
      {R"({"n":"q","in":"query"})", "missing field `t`"},
      {R"(["q","path"])", "invalid length 2, expected struct Param with 13 elements"},
      {R"([])", "invalid length 0, expected struct Param with 13 elements"},
      {R"({"n":5,"in":"query","t":"string"})", "invalid type: integer `5`, expected a string"},
      {R"({"n":"q","in":"query","t":"string","min":"5"})", "invalid type: string \"5\", expected f64"},
      {R"({"n":"q","in":"query","t":"string","maxLen":true})", "invalid type: boolean `true`, expected f64"},
      {R"({"n":"q","in":"query","t":"string","req":null})", "invalid type: null, expected a boolean"},
      {R"({"n":"q","in":"query","t":"string","null":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"n":"q","in":"query","t":"string","enum":null})", "invalid type: null, expected a sequence"},
      {R"({"n":"q","in":"query","t":"string","enum":["a",1]})", "invalid type: integer `1`, expected a string"},
      {R"({"n":"q","in":"query","t":"string","fmt":5})", "invalid type: integer `5`, expected a string"},
      {R"({"n":"q","in":"query","t":"string","d":["x"]})", "invalid type: sequence, expected a string"},
      {R"({"n":"q","in":{},"t":"string"})", "invalid value: map, expected map with a single key"},
  };
  for (const auto& c : cases) expect_error<Param>(c.text, c.error);

  // An integer bound and its double form read as equal, and an empty enum list reads as an empty
  // allowed list.
  EXPECT_EQ(read_both<Param>(R"({"n":"q","in":"query","t":"string","min":5})"),
            read_both<Param>(R"({"n":"q","in":"query","t":"string","min":5.0})"));
  EXPECT_TRUE(read_both<Param>(R"({"n":"q","in":"query","t":"string","enum":[]})").allowed.empty());
}

TEST(Param, TextOnlyAndTreeOnlyErrors) {
  // A repeated key: text refuses it (even after a null); a tree object holds each key once.
  EXPECT_EQ(errors<Param>(R"({"n":"q","in":"body","t":"string","fmt":null,"fmt":"uuid"})").first,
            "duplicate field `fmt` at line 1 column 50");
  // An array with more values than fields.
  const auto [text, value] =
      errors<Param>(R"(["q","path","string",false,false,[],null,null,null,null,null,null,null,"extra"])");
  // The text reader stops at the fourteenth value and reports it as trailing characters at its
  // column, while the tree reader reports the whole array's length.
  EXPECT_EQ(text, "trailing characters at line 1 column 72");
  EXPECT_EQ(value, "invalid length 14, expected fewer elements in array");
  // An enumeration of the wrong JSON type.
  const auto [t2, v2] = errors<Param>(R"({"n":"q","in":5,"t":"string"})");
  // A number where a word belongs fails in text as "expected value" at its column, while the tree
  // reader names the accepted shapes.
  EXPECT_EQ(t2, "expected value at line 1 column 15");
  EXPECT_EQ(v2, "invalid type: integer `5`, expected string or map");
}

// ---- AgentEntry ----

TEST(AgentEntry, AbsentWordsReadAsUnknown) {
  // Only tool and rev are given, so every word reads as unknown and minApproval stays empty.
  const AgentEntry a = read_both<AgentEntry>(R"({"tool":"quenlor_get_client","rev":1})");
  EXPECT_EQ(a.tool, "quenlor_get_client");
  EXPECT_EQ(a.rev, 1u);
  EXPECT_EQ(a.risk, Risk::unknown);
  EXPECT_EQ(a.approval, Approval::unknown);
  EXPECT_FALSE(a.min_approval);
  EXPECT_EQ(a.idempotency, Idempotency::unknown);
  EXPECT_EQ(a.exec, Exec::unknown);
  EXPECT_EQ(a.out, Out::unknown);
  EXPECT_EQ(read_both<AgentEntry>(R"(["quenlor_get_client",1])"), a);
  // minApproval given as null reads as absent, while an unrecognised word gives a present unknown
  // value.
  EXPECT_EQ(read_both<AgentEntry>(R"({"tool":"quenlor_get_client","rev":1,"minApproval":null})"), a);
  EXPECT_EQ(read_both<AgentEntry>(R"({"tool":"t","rev":1,"minApproval":"never"})").min_approval,
            Approval::unknown);
}

TEST(AgentEntry, ReadsEveryKeyInAnyOrder) {
  // Keys in reverse order still read; the positional form must list the same values in table
  // order.
  const AgentEntry a = read_both<AgentEntry>(
      R"({"out":"resource","exec":"durable","idem":"required_replay","minApproval":"confirm",
          "approval":"fresh_sign_in","risk":"high_risk","rev":13,"tool":"quenlor_x"})");
  EXPECT_EQ(a, (AgentEntry{"quenlor_x", 13, Risk::high_risk, Approval::fresh_sign_in, Approval::confirm,
                           Idempotency::required_replay, Exec::durable, Out::resource}));
  EXPECT_EQ(read_both<AgentEntry>(R"(["quenlor_x",13,"high_risk","fresh_sign_in","confirm",
                                      "required_replay","durable","resource"])"),
            a);
}

TEST(AgentEntry, RevisionBorders) {
  // rev is a u32, so 0 and 4294967295 are the borders that still read.
  EXPECT_EQ(read_both<AgentEntry>(R"({"tool":"t","rev":0})").rev, 0u);
  EXPECT_EQ(read_both<AgentEntry>(R"({"tool":"t","rev":4294967295})").rev, 4294967295u);
  struct Case {
    const char* rev;
    const char* error;
  };
  // Integers out of range fail as invalid values. Any number written with a fraction or an
  // exponent fails as a floating point type, even 2e0, and a number beyond u64 is read as a double
  // first.
  const Case cases[] = {
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"18446744073709551615", "invalid value: integer `18446744073709551615`, expected u32"},
      {"-1", "invalid value: integer `-1`, expected u32"},
      {"2.0", "invalid type: floating point `2.0`, expected u32"},
      {"2e0", "invalid type: floating point `2.0`, expected u32"},
      {"18446744073709551616", "invalid type: floating point `1.8446744073709552e19`, expected u32"},
      {R"("2")", "invalid type: string \"2\", expected u32"},
      {"null", "invalid type: null, expected u32"},
  };
  for (const auto& c : cases) {
    // Each rev is spliced into an otherwise valid entry, so the error comes from rev alone.
    expect_error<AgentEntry>(std::string(R"({"tool":"t","rev":)") + c.rev + "}", c.error);
  }
}

TEST(AgentEntry, Errors) {
  expect_error<AgentEntry>(R"({"rev":1})", "missing field `tool`");
  expect_error<AgentEntry>(R"({"tool":"quenlor_get_client"})", "missing field `rev`");
  expect_error<AgentEntry>(R"(["t"])", "invalid length 1, expected struct AgentEntry with 8 elements");
  expect_error<AgentEntry>(R"(true)", "invalid type: boolean `true`, expected struct AgentEntry");
  // A word written in map form must carry no payload: the value 1 under read is rejected as not a
  // unit.
  expect_error<AgentEntry>(R"({"tool":"t","rev":1,"risk":{"read":1}})",
                           "invalid type: integer `1`, expected unit");
  // Nine positional values, one more than the eight fields, fail the tree read with the length
  // found.
  EXPECT_EQ(errors<AgentEntry>(R"(["t",1,"read","allow",null,"not_applicable","inline","inline",1])").second,
            "invalid length 9, expected fewer elements in array");
}

// ---- Operation ----

TEST(Operation, ReadsTheBuiltInShape) {
  // The built-in entry has no body key, so body stays empty, and no minApproval key, so
  // min_approval reads as nullopt.
  const Operation op = read_both<Operation>(get_client);
  EXPECT_EQ(op.id, "clients.getClient");
  EXPECT_EQ(op.summary, "Get a client");
  EXPECT_EQ(op.about, "Returns one visible client with its contacts, invitations, tags, and custom-field values.");
  EXPECT_EQ(op.method, Method::GET);
  EXPECT_EQ(op.path, "/clients/{clientId}");
  EXPECT_EQ(op.class_, Class::read);
  EXPECT_EQ(op.page, Page::none);
  EXPECT_FALSE(op.body);
  ASSERT_EQ(op.params.size(), 1u);
  EXPECT_EQ(op.params[0], (Param{.name = "clientId",
                                 .location = Location::path,
                                 .kind = Kind::string,
                                 .required = true,
                                 .format = "uuid"}));
  EXPECT_EQ(op.agent, (AgentEntry{"quenlor_get_client", 8, Risk::read, Approval::allow, std::nullopt,
                                  Idempotency::not_applicable, Exec::inline_, Out::inline_}));
}

TEST(Operation, KeyOrderNullsAndUnknownKeysDoNotMatter) {
  // The minimal operation: required keys only, with an empty params list.
  const Operation base = read_both<Operation>(
      R"({"id":"a.b","summary":"S","method":"POST","path":"/a","class":"write","page":"none",
          "params":[]})");
  const char* same[] = {
      R"({"agent":null,"params":[],"page":"none","class":"write","path":"/a","method":"POST",
          "summary":"S","id":"a.b"})",
      R"({"id":"a.b","summary":"S","about":null,"method":"POST","path":"/a","class":"write",
          "page":"none","body":null,"params":[],"agent":null})",
      R"({"id":"a.b","big":{"x":[1,2,{"y":[[[]]],"z":"}"}],"w":null},"summary":"S",
          "ID":"other","method":"POST","path":"/a","class":"write","page":"none","params":[]})",
      R"(["a.b","S",null,"POST","/a","write","none",null,[]])",
      R"(["a.b","S",null,"POST","/a","write","none",null,[],null])",
  };
  // Reordered keys, explicit nulls, unknown keys, a nine-value array and a ten-value array with a
  // null agent must all read equal to the minimal operation.
  for (const char* text : same) EXPECT_EQ(read_both<Operation>(text), base) << text;

  // The agent facts before the method, as some built-in entries have them.
  const Operation agent_first = read_both<Operation>(
      R"({"id":"a.b","summary":"S","agent":{"tool":"t","rev":2},"method":"POST","path":"/a",
          "class":"write","page":"none","params":[]})");
  // The agent object may come before method; only tool and rev are given, so its other members
  // stay at their defaults.
  EXPECT_EQ(agent_first.agent, (AgentEntry{.tool = "t", .rev = 2}));
}

TEST(Operation, UnknownWordsLoadButAnUnknownBodyDoesNot) {
  // Unrecognised method, class and page words load as unknown, but body has no unknown value and
  // must name fields or raw.
  const Operation op = read_both<Operation>(
      R"({"id":"a.b","summary":"S","method":"TRACE","path":"/a","class":"admin","page":"offset",
          "body":"raw","params":[]})");
  EXPECT_EQ(op.method, Method::unknown);
  EXPECT_EQ(op.class_, Class::unknown);
  EXPECT_EQ(op.page, Page::unknown);
  // A known body word still loads next to unknown words elsewhere in the entry.
  EXPECT_EQ(op.body, Body::raw);
  expect_error<Operation>(
      R"({"id":"a.b","summary":"S","method":"GET","path":"/a","class":"read","page":"none",
          "body":"stream","params":[]})",
      "unknown variant `stream`, expected `fields` or `raw`");
}

TEST(Operation, Errors) {
  struct Case {
    const char* text;
    const char* error;
  };
  // A nested record reports its own error unchanged: a bad param or agent gives the Param or
  // AgentEntry message, with no path to the field.
  const Case cases[] = {
      {R"("clients.getClient")", "invalid type: string \"clients.getClient\", expected struct Operation"},
      {R"(null)", "invalid type: null, expected struct Operation"},
      {R"({"id":"a.b","method":"GET","class":"read","page":"none","params":[]})", "missing field `summary`"},
      {R"({"id":"a.b","summary":"S","method":"GET","path":"/a","class":"read","page":"none"})",
       "missing field `params`"},
      {R"({})", "missing field `id`"},
      {R"({"id":"a.b","summary":"S","method":"GET","path":"/a","class":"read","page":"none",
           "params":null})",
       "invalid type: null, expected a sequence"},
      {R"({"id":"a.b","summary":"S","method":"GET","path":"/a","class":"read","page":"none",
           "params":{}})",
       "invalid type: map, expected a sequence"},
      {R"({"id":"a.b","summary":"S","method":"GET","path":"/a","class":"read","page":"none",
           "params":[5]})",
       "invalid type: integer `5`, expected struct Param"},
      {R"({"id":"a.b","summary":"S","method":"GET","path":"/a","class":"read","page":"none",
           "params":[{"n":"x","in":"query"}]})",
       "missing field `t`"},
      {R"({"id":"a.b","summary":"S","method":"GET","path":"/a","class":"read","page":"none",
           "params":[],"agent":5})",
       "invalid type: integer `5`, expected struct AgentEntry"},
      {R"({"id":"a.b","summary":"S","method":"GET","path":"/a","class":"read","page":"none",
           "params":[],"agent":{"tool":"t","rev":-2}})",
       "invalid value: integer `-2`, expected u32"},
      {R"({"id":"a.b","summary":["S"],"method":"GET","path":"/a","class":"read","page":"none",
           "params":[]})",
       "invalid type: sequence, expected a string"},
      {R"({"id":"a.b","summary":"S","about":1,"method":"GET","path":"/a","class":"read",
           "page":"none","params":[]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"id":"a.b","summary":"S","method":{"GET":null,"PUT":null},"path":"/a","class":"read",
           "page":"none","params":[]})",
       "invalid value: map, expected map with a single key"},
      {R"(["a.b","S"])", "invalid length 2, expected struct Operation with 10 elements"},
      {R"(["a.b","S",null,"GET","/a","read","none",null])",
       "invalid length 8, expected struct Operation with 10 elements"},
      {R"(["a.b","S","About","GET","/a","read","none"])",
       "invalid length 7, expected struct Operation with 10 elements"},
  };
  // Each case must fail the same way from text and from tree, with the text error adding a
  // position.
  for (const auto& c : cases) expect_error<Operation>(c.text, c.error);
}

TEST(Operation, TextOnlyAndTreeOnlyErrors) {
  struct Case {
    const char* text;
    const char* text_error;
    const char* tree_error;
  };
  // tree_error is null for cases where only the text result is checked: a repeated key, text after
  // the entry, a broken string, or a position for a missing field.
  const Case cases[] = {
      {R"({"id":"a.b","id":"a.b","summary":"S"})", "duplicate field `id` at line 1 column 16", nullptr},
      {R"({"id":"a.b","summary":"S","method":5,"path":"/a","class":"read","page":"none",
           "params":[]})",
       "expected value at line 1 column 36", "invalid type: integer `5`, expected string or map"},
      {R"({"id":"a.b","summary":"S","method":"GET","path":"/a","class":"read","page":"none",
           "body":true,"params":[]})",
       "expected value at line 2 column 19", "invalid type: boolean `true`, expected string or map"},
      {R"(["a.b","S",null,"GET","/a","read","none",null,[],null,"extra"])",
       "trailing characters at line 1 column 55", "invalid length 11, expected fewer elements in array"},
      {R"(["a.b","S",null,"GET","/a","read","none",null,[]] x)", "trailing characters at line 1 column 51",
       nullptr},
      {R"({"id":"a.b","summary":"S"})", "missing field `method` at line 1 column 26", nullptr},
      {R"({"id":"a.b","summary":"S)", "EOF while parsing a string at line 1 column 24", nullptr},
  };
  for (const auto& c : cases) {
    auto from_text = Operation::from_json(std::string_view(c.text));
    ASSERT_FALSE(from_text) << c.text;
    EXPECT_EQ(from_text.error(), c.text_error);
    if (c.tree_error) {
      EXPECT_EQ(Operation::from_json(tree(c.text)).error(), c.tree_error);
    }
  }
}

TEST(Operation, ErrorPositionsAreWithinTheEntryText) {
  auto r = Operation::from_json(std::string_view(
      "{\n  \"id\": \"a.b\",\n  \"summary\": \"S\",\n  \"method\": \"GET\",\n  \"path\": \"/a\",\n"
      "  \"class\": \"read\",\n  \"page\": \"none\"\n}"));
  EXPECT_EQ(r.error(), "missing field `params` at line 8 column 1");
}

// ---- Command ----

TEST(Command, ReadsBothFormsAndDefaultsItsArguments) {
  // Command is read only from text; args lists field names in order and reads as empty when absent
  // or given as an empty array.
  const Command get = *Command::from_json(R"({"path":"contacts get","op":"clients.getContact",
                                              "args":["clientId","contactId"]})");
  EXPECT_EQ(get, (Command{"contacts get", "clients.getContact", {"clientId", "contactId"}}));
  EXPECT_EQ(*Command::from_json(R"(["contacts get","clients.getContact",["clientId","contactId"]])"), get);
  const Command list{"clients list", "clients.listClients", {}};
  EXPECT_EQ(*Command::from_json(R"({"path":"clients list","op":"clients.listClients"})"), list);
  EXPECT_EQ(*Command::from_json(R"(["clients list","clients.listClients"])"), list);
  EXPECT_EQ(*Command::from_json(R"({"op":"clients.listClients","x":1,"path":"clients list","args":[]})"), list);
}

TEST(Command, Errors) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Every error here carries a position. Four values are one too many, and that case fails at
  // column 13, where the extra value starts.
  const Case cases[] = {
      {R"({"path":"clients list"})", "missing field `op` at line 1 column 23"},
      {R"({"op":"x"})", "missing field `path` at line 1 column 10"},
      {R"(["clients list"])", "invalid length 1, expected struct Command with 3 elements at line 1 column 16"},
      {R"(["a","b",[],"c"])", "trailing characters at line 1 column 13"},
      {R"(5)", "invalid type: integer `5`, expected struct Command at line 1 column 1"},
      {R"({"path":"a","op":"b","args":"c"})",
       "invalid type: string \"c\", expected a sequence at line 1 column 31"},
      {R"({"path":"a","path":"a","op":"b"})", "duplicate field `path` at line 1 column 18"},
  };
  // Command has no tree reader, so its errors are checked from text only.
  for (const auto& c : cases) EXPECT_EQ(Command::from_json(c.text).error(), c.error) << c.text;
}

}  // namespace
}  // namespace quenlor::ops
