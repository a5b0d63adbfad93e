// `op search`: the query and the limit, local results as brief descriptions, and the hint for
// people.

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "json/parse.h"
#include "ops/registry.h"

namespace quenlor::cli::help {
namespace {

using test::CommandTest;
using test::Ran;

// CommandTest supplies `run`, which returns the result and the captured out and err text, and
// `service`, whose recorded requests show whether the command used the network.
class OpSearch : public CommandTest {};

// Each case is an argument list and the exact failure message it must produce. The cases cover
// missing words (blank or absent) and limits that are negative, decimal, preceded by a blank, or
// empty.
TEST_F(OpSearch, TheWordsAndTheLimitAreChecked) {
  struct Case {
    std::vector<std::string> words;
    std::string_view message;
  };
  for (const Case& c : std::vector<Case>{
           {{"op", "search", "  "}, "op search needs words."},
           {{"op", "search"}, "op search needs words."},
           {{"op", "search", "x", "--limit", "-5"}, "--limit is a whole number."},
           {{"op", "search", "x", "--limit", "5.0"}, "--limit is a whole number."},
           {{"op", "search", "x", "--limit", " 5"}, "--limit is a whole number."},
           {{"op", "search", "x", "--limit="}, "--limit is a whole number."},
       }) {
    // Runs with an empty environment, so no variable can change the outcome.
    Ran ran = run(c.words, {.env = {}});
    ASSERT_FALSE(ran.result);
    EXPECT_EQ(ran.result.error().message, c.message);
  }
}

// "+2" is accepted as a whole number and caps the result at two entries.
TEST_F(OpSearch, LocalResultsAreBriefDescriptionsBestFirst) {
  Ran ran = run({"op", "search", "client", "contact", "--limit", "+2"}, {.env = {}});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  auto printed = json::parse(ran.out).value();
  const auto& data = printed.as_object().at("data").as_array();
  ASSERT_EQ(data.size(), 2u);
  // The expected order comes from the registry's own search with the same query and limit, so the
  // test follows the catalog rather than hard-coding ids.
  const auto expected = ops::Registry::builtin().search("client contact", 2);
  EXPECT_EQ(data[0].as_object().at("operationId").as_string(), expected[0]->id);
  EXPECT_EQ(data[1].as_object().at("operationId").as_string(), expected[1]->id);
  // The absence of "fields" shows that operation_json was called in its brief form.
  EXPECT_FALSE(data[0].as_object().contains("fields")) << "the brief form";
  // In the default (non-table) format no hint is written.
  EXPECT_EQ(ran.err, "");
  // No recorded requests proves the search stayed local.
  EXPECT_TRUE(service.requests().empty());
}

// In table format the output begins with the column header and the hint follows on standard error.
TEST_F(OpSearch, PeopleGetATableAndAHint) {
  Ran ran = run({"op", "search", "list", "clients", "--limit", "1"}, {.format = Format::table});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  EXPECT_TRUE(ran.out.starts_with("OPERATIONID ")) << ran.out;
  EXPECT_EQ(ran.err, "See an operation's fields with `quenlor op describe <operationId>`.\n");

  // A limit of 0 gives an empty list, which the table writer prints as "Nothing to show.", and the
  // hint is left out.
  ran = run({"op", "search", "x", "--limit", "0"}, {.format = Format::table});
  EXPECT_EQ(ran.out, "Nothing to show.\n");
  EXPECT_EQ(ran.err, "") << "no hint without results";
  // `--live=false` counts as unset, so the local registry is searched.
  ran = run({"op", "search", "x", "--limit", "0", "--live=false"}, {.format = Format::table});
  EXPECT_EQ(ran.out, "Nothing to show.\n") << "--live=false searches locally";
}

}  // namespace
}  // namespace quenlor::cli::help
