// The input stage of running an operation: --args, shortcut words, field flags and their order,
// the paging and version-check flags, client names kept as text, and missing fields asked for
// or refused.

#include <gtest/gtest.h>

#include "cli/run/input.h"
#include "command_inputs.h"
#include "standard_streams.h"
#include "json/writer.h"
#include "ops/registry.h"
#include "platform/runtime.h"

namespace quenlor::cli::run {
namespace {

using test::env_of;
using test::Redirect;
using test::TextInput;

// A write operation used by most tests here. thingId and count are required and color is a
// required enum with a two-line description, so missing-field checks and prompts have something to
// find. Both thingId and clientId must be UUIDs, so only clientId can hold a client's name.
// expectedRevision is listed before expectedVersion, so --if-version sets expectedRevision.
// Because "page" is "none", --limit and --cursor are refused.
constexpr std::string_view thing_json = R"({"id": "tests.editThing", "summary": "Edit a thing",
  "method": "PATCH", "path": "/things/{thingId}", "class": "write", "page": "none",
  "body": "fields", "params": [
    {"n": "thingId", "in": "path", "t": "string", "req": true, "fmt": "uuid"},
    {"n": "clientId", "in": "body", "t": "string", "fmt": "uuid"},
    {"n": "color", "in": "body", "t": "string", "req": true, "enum": ["red", "blue"],
     "d": "The thing's\ncolour"},
    {"n": "dueDate", "in": "body", "t": "string", "fmt": "date"},
    {"n": "archived", "in": "body", "t": "boolean"},
    {"n": "expectedRevision", "in": "body", "t": "integer"},
    {"n": "expectedVersion", "in": "body", "t": "integer"},
    {"n": "count", "in": "body", "t": "integer", "req": true}]})";

// An operation with no parameters at all. It yields the "takes no input fields" and "has no
// version check" messages.
constexpr std::string_view bare_json = R"({"id": "tests.ping", "summary": "Ping",
  "method": "GET", "path": "/ping", "class": "read", "page": "none", "params": []})";

// A well-formed UUID that passes the "uuid" format of thingId and clientId. It separates a real id
// from a client's name.
constexpr std::string_view uuid = "3f0c2a6e-1b7d-4c58-9e21-7a4d5b6c8e90";

// Parses an operation description and takes its value, so a description that doesn't parse stops
// the test with an exception.
ops::SharedOperation operation(std::string_view text) { return ops::Operation::from_json(text).value(); }

class Input : public ::testing::Test {
protected:
  // Each Invocation is built on *runtime_, and the prompting tests run operation_input's task on
  // it with runtime_->run.
  Input() : runtime_(platform::Runtime::create().value()) {}

  // The invocation of `words` (flags as the parser splits them); prompts as asked.
  Invocation invocation(std::vector<std::string> words, bool prompts = false) {
    // The words go through the real command-line parser, so forms like "--due_date=2026-01-31" and
    // "--args -" reach the input stage as parsed flags. EXPECT_TRUE is used because gtest's
    // ASSERT_ macros only work in functions returning void.
    auto line = main::parse_command_line(words);
    EXPECT_TRUE(line) << (line ? "" : line.error().message);
    // Prompts are off by default, so a missing field is refused instead of read from the test's
    // input.
    Mode mode;
    mode.prompts = prompts;
    Output output;
    output.mode = mode;
    return Invocation{std::move(*line), Settings{}, mode, output, env_of({}), *runtime_};
  }

  // The input object as compact JSON, or the failure's message.
  std::string given(const ops::Operation& op, std::vector<std::string> words, std::vector<std::string> fields = {},
                    std::vector<std::string> args = {}, std::string_view stdin_text = "") {
    // given_input stops before the missing-field check. Cases that leave out the required thingId,
    // color or count still produce an object.
    Invocation inv = invocation(std::move(words));
    TextInput in(stdin_text);
    auto input = given_input(inv, op, fields, args, in);
    // A refusal is flattened to "CODE: message", so one string comparison covers both success and
    // each kind of refusal.
    if (!input) return input.error().code + ": " + input.error().message;
    return json::to_text(*input);
  }

  std::unique_ptr<platform::Runtime> runtime_;
};

TEST_F(Input, ArgsFieldsAndFlagsBuildOneObjectInOrder) {
  const auto list = ops::Registry::builtin().get("clients.listClients");
  struct Case {
    std::vector<std::string> words;
    std::string_view expected;
  };
  // Each case is appended to "op run clients.listClients". In the first case, --q comes before
  // --args on the line, yet "q" keeps its place after "status" from --args and its value becomes
  // "b".
  for (const Case& c : std::vector<Case>{
           // --args first; a flag keeps the place the member had in --args, whatever the order.
           {{"--q", "b", "--args", R"({"status":"active","q":"a","extra":1})"},
            R"({"status":"active","q":"b","extra":1})"},
           // Only the last --args counts.
           {{"--args", R"({"q":"one"})", "--args", R"({"limit":3})"}, R"({"limit":3})"},
           // --field: name before the first "=", the rest is the value; a flag met again wins.
           {{"-f", "q=a=b", "--field", "status=prospect", "--status", "archived"},
            R"({"q":"a=b","status":"archived"})"},
           // The paging flags are fields of a paging operation, typed like any field.
           {{"--limit", "5", "--cursor", "c1"}, R"({"limit":5,"cursor":"c1"})"},
           // The flags of running that are no fields.
           {{"--all", "--dry-run", "--revision", "3", "--idempotency-key", "k"}, "{}"},
       }) {
    // Builds the words for the current case from a shared prefix.
    std::vector<std::string> words{"op", "run", "clients.listClients"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    // On failure, the case's own words are shown joined by spaces.
    EXPECT_EQ(given(*list, words), c.expected) << fmt::format("{}", fmt::join(c.words, " "));
  }
}

TEST_F(Input, ArgsMustBeOneJsonObject) {
  const auto list = ops::Registry::builtin().get("clients.listClients");
  // An array, null, trailing text, truncated JSON and empty text all get the same message.
  for (std::string_view text : {"[1]", "null", R"({"q":"a"} x)", R"({"q":)", ""}) {
    EXPECT_EQ(given(*list, {"op", "run", "clients.listClients", "--args=" + std::string(text)}),
              R"(INVALID_INPUT: --args must be a JSON object, like '{"name":"Kestro"}'.)")
        << text;
  }
  // "--args -" reads the object from the test's standard input. A trailing newline after the
  // object is accepted.
  EXPECT_EQ(given(*list, {"op", "run", "clients.listClients", "--args", "-"}, {}, {}, "{\"q\": \"from stdin\"}\n"),
            R"({"q":"from stdin"})");
  // A byte that isn't valid UTF-8 is refused with the reader's own error text after the --args
  // prefix.
  EXPECT_EQ(given(*list, {"op", "run", "clients.listClients", "--args", "-"}, {}, {}, "\xff"),
            "INVALID_INPUT: Couldn't read --args from stdin: stream did not contain valid UTF-8");
}

// Members of --args are passed on unchecked, but a flag must name a declared field. The refusal
// lists the fields in parameter order. With no parameters, "--field x=1" is reported as "--x".
TEST_F(Input, UnknownFieldsAreRefusedByFlagButSentFromArgs) {
  const auto thing = operation(thing_json);
  EXPECT_EQ(given(*thing, {"op", "run", "tests.editThing", "--args", R"({"colour":"red"})"}),
            R"({"colour":"red"})");
  EXPECT_EQ(given(*thing, {"op", "run", "tests.editThing", "--colour", "red"}),
            "UNKNOWN_FLAG: tests.editThing has no field \"colour\". Its fields: thingId, "
            "clientId, color, dueDate, archived, expectedRevision, expectedVersion, count. See "
            "`quenlor op describe tests.editThing`.");
  EXPECT_EQ(given(*operation(bare_json), {"op", "run", "tests.ping", "--field", "x=1"}),
            "UNKNOWN_FLAG: tests.ping takes no input fields, so --x isn't one.");
}

// starts_with lets a refusal case check only its code, while success cases still match the whole
// object. --due-date and --due_date both reach dueDate. A bare --archived means true. "seven"
// fails the integer type and "green" fails the enum.
TEST_F(Input, FlagsAreTypedAndReachTheirFieldInCamelCase) {
  const auto thing = operation(thing_json);
  struct Case {
    std::vector<std::string> flags;
    std::string_view expected;
  };
  for (const Case& c : std::vector<Case>{
           {{"--due-date", "2026-01-31"}, R"({"dueDate":"2026-01-31"})"},
           {{"--due_date=2026-01-31"}, R"({"dueDate":"2026-01-31"})"},
           {{"--archived"}, R"({"archived":true})"},
           {{"--archived=false"}, R"({"archived":false})"},
           {{"--count", "7"}, R"({"count":7})"},
           {{"--if-version", "4"}, R"({"expectedRevision":4})"},
           {{"--count", "seven"}, "INVALID_INPUT"},
           {{"--color", "green"}, "INVALID_INPUT"},
           {{"--field", "noequals"}, R"(INVALID_INPUT: --field takes name=value, not "noequals".)"},
           {{"--field="}, R"(INVALID_INPUT: --field takes name=value, not "".)"},
           {{"--limit", "5"}, "INVALID_INPUT: tests.editThing doesn't page, so it takes no --limit."},
           {{"--cursor=x"}, "INVALID_INPUT: tests.editThing doesn't page, so it takes no --cursor."},
       }) {
    std::vector<std::string> words{"op", "run", "tests.editThing"};
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    const std::string got = given(*thing, words);
    EXPECT_TRUE(got.starts_with(c.expected)) << got;
  }
  // tests.ping has none of expectedRevision, expectedUpdatedAt and expectedVersion, so
  // --if-version has no parameter to set.
  EXPECT_EQ(given(*operation(bare_json), {"op", "run", "tests.ping", "--if-version", "1"}),
            "INVALID_INPUT: tests.ping has no version check, so it takes no --if-version.");
}

// The words fill thingId and then clientId. In the first check, the word replaces "x" from --args
// while count keeps its place.
TEST_F(Input, WordsFillTheDeclaredFields) {
  const auto thing = operation(thing_json);
  const std::vector<std::string> fields{"thingId", "clientId"};
  EXPECT_EQ(given(*thing, {"op", "run", "tests.editThing", "--args", R"({"thingId":"x","count":1})"}, fields,
                  {std::string(uuid)}),
            fmt::format(R"({{"thingId":"{}","count":1}})", uuid))
      << "a word overrides --args";
  // "Harbor" would fill clientId, but --client-id comes later and wins. Its non-UUID text is kept
  // as a name, not refused.
  EXPECT_EQ(given(*thing, {"op", "run", "tests.editThing", "--client-id", "Kestro Ltd"}, fields,
                  {std::string(uuid), "Harbor"}),
            fmt::format(R"({{"thingId":"{}","clientId":"Kestro Ltd"}})", uuid))
      << "a flag overrides a word; a client's name is kept as text";
  // Three words for two declared fields is too many, and words for a command that declares no
  // fields are refused outright.
  EXPECT_EQ(given(*thing, {"op", "run", "tests.editThing"}, fields, {"a", "b", "c"}),
            "INVALID_INPUT: Too many arguments: this command takes thingId, clientId.");
  EXPECT_EQ(given(*thing, {"op", "run", "tests.editThing"}, {}, {"a"}),
            "INVALID_INPUT: tests.editThing takes no arguments here; pass fields as flags "
            "(--name value).");
  // A non-UUID thingId is refused, because only clientId is kept as text.
  EXPECT_TRUE(given(*thing, {"op", "run", "tests.editThing"}, fields, {"not-a-uuid"}).starts_with("INVALID_INPUT"))
      << "only clientId stands for a name";
  EXPECT_TRUE(given(*thing, {"op", "run", "tests.editThing"}, fields, {std::string(uuid), "  "})
                  .starts_with("INVALID_INPUT"))
      << "a clientId of blanks is no name";
}

// color is given, so only thingId and count are missing. They are named in parameter order, and
// each also appears as an entry in the failure's field list.
TEST_F(Input, MissingFieldsWithoutPromptsAreNamedTogether) {
  const auto thing = operation(thing_json);
  Invocation inv = invocation({"op", "run", "tests.editThing", "--color", "red"});
  TextInput in("");
  auto input = runtime_->run(operation_input(inv, *thing, {}, {}, in));
  ASSERT_FALSE(input);
  EXPECT_EQ(input.error().code, "MISSING_INPUT");
  EXPECT_EQ(input.error().message, "tests.editThing needs thingId, count.");
  ASSERT_EQ(input.error().fields.size(), 2u);
  EXPECT_EQ(input.error().fields[1].path, "count");
}

// Prompts are on and count is given. The answers are the UUID for thingId, then a line of spaces
// and an empty line for color, both asked again, then "blue". Fields asked for are added after
// count, in parameter order.
TEST_F(Input, MissingFieldsAreAskedForInOrder) {
  const auto thing = operation(thing_json);
  Invocation inv = invocation({"op", "run", "tests.editThing", "--count", "2"}, true);
  TextInput in(fmt::format("{}\n   \n\nblue\n", uuid));
  // The prompts are written to standard error. It is captured here and restored before the checks.
  Redirect err(STDERR_FILENO);
  auto input = runtime_->run(operation_input(inv, *thing, {}, {}, in));
  err.restore();
  ASSERT_TRUE(input) << input.error().message;
  EXPECT_EQ(json::to_text(*input), fmt::format(R"({{"count":2,"thingId":"{}","color":"blue"}})", uuid));
  EXPECT_EQ(err.text(),
            "thingId: "
            "  The thing's colour\n  One of: red, blue\n"
            "color: color: color: ")
      << "the description is shown once; a blank answer asks again";
}

// With thingId and count given, only color is asked for. "green" fails the enum and ends the
// command with no second question. Input that ends before any answer gives CANCELLED instead.
TEST_F(Input, AnAnswerThatDoesNotCheckOutEndsTheCommand) {
  const auto thing = operation(thing_json);
  struct Case {
    std::string_view answers;
    std::string_view code;
  };
  for (const Case& c : {Case{"green\n", "INVALID_INPUT"}, Case{"", "CANCELLED"}}) {
    Invocation inv =
        invocation({"op", "run", "tests.editThing", "--count", "2", "--thing-id", std::string(uuid)}, true);
    TextInput in(c.answers);
    Redirect err(STDERR_FILENO);
    auto input = runtime_->run(operation_input(inv, *thing, {}, {}, in));
    ASSERT_FALSE(input);
    EXPECT_EQ(input.error().code, c.code);
  }
  // A client's name typed at a prompt is an invalid value like any other.
  const auto task = ops::Registry::builtin().get("clients.getClient");
  Invocation inv = invocation({"op", "run", "clients.getClient"}, true);
  TextInput in("Kestro\n");
  Redirect err(STDERR_FILENO);
  auto input = runtime_->run(operation_input(inv, *task, {}, {}, in));
  ASSERT_FALSE(input);
  EXPECT_EQ(input.error().code, "INVALID_INPUT");
}

}  // namespace
}  // namespace quenlor::cli::run
