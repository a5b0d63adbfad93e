#include "cli/help/suggest.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quenlor::cli::help {
namespace {

// The first words of the command table, in its order.
const std::vector<std::string_view> words = {
    "help", "version", "auth",     "op",    "api",      "schema",   "approvals", "activity",    "completions",
    "mcp",  "clients", "contacts", "tasks", "requests", "messages", "invoices",  "engagements", "staff"};

TEST(EditDistance, CountsCharactersNotBytes) {
  EXPECT_EQ(edit_distance("", ""), 0u);
  EXPECT_EQ(edit_distance("help", "hlep"), 2u);
  EXPECT_EQ(edit_distance("aproval", "approvals"), 2u);
  EXPECT_EQ(edit_distance("kitten", "sitting"), 3u);
  EXPECT_EQ(edit_distance("caf\u00e9", "cafe"), 1u);
  EXPECT_EQ(edit_distance("\u00e9\u00e9", ""), 2u);
}

TEST(ClosestWord, PrefixesThenEditsInTableOrder) {
  struct Case {
    const char* typed;
    const char* expected;  // null: no suggestion
  };
  const Case cases[] = {
      {"auth logn", "auth"},        // the first word matches exactly
      {"approv", "approvals"},      // the typed word begins a command word
      {"approvalsx", "approvals"},  // a command word begins the typed word
      {"hlep", nullptr},            // two edits, but "help" is short
      {"hepl", nullptr},
      {"hel", "help"},           // prefix
      {"hekp", "help"},          // one edit
      {"aproval", "approvals"},  // two edits, both long
      {"clints", "clients"},     // one edit
      {"a", "auth"},             // prefix of several: the first in table order
      {"", nullptr},             // nothing typed, nothing suggested
      {" x", nullptr},           // empty first word
      {"zzzzzz", nullptr},
      {"staf", "staff"},
      {"\u00e9lp", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = closest_word(c.typed, words);
    if (c.expected) {
      ASSERT_TRUE(got) << c.typed;
      EXPECT_EQ(*got, c.expected) << c.typed;
    } else {
      EXPECT_FALSE(got) << c.typed << " gave " << *got;
    }
  }
}

TEST(UnknownCommand, NamesTheTypedTextAndAtMostOneWord) {
  const Failure with = unknown_command_among("auth logn", words);
  EXPECT_EQ(with.code, "UNKNOWN_COMMAND");
  EXPECT_EQ(with.kind, ExitKind::usage);
  EXPECT_FALSE(with.retryable);
  EXPECT_EQ(with.message,
            "Unknown command `quenlor auth logn`. Did you mean `quenlor auth`? Run `quenlor "
            "help`, or `quenlor op search \"auth logn\"` to find an operation.");

  const Failure without = unknown_command_among("nothing here", words);
  EXPECT_EQ(without.message,
            "Unknown command `quenlor nothing here`. Run `quenlor help`, or `quenlor op search "
            "\"nothing here\"` to find an operation.");
  EXPECT_TRUE(without.fields.empty());
  EXPECT_EQ(without.retry_after, std::nullopt);
}

TEST(UnknownCommand, SuggestsFromTheCommandTable) {
  const std::vector<std::string> typed = {"aproval", "list"};
  EXPECT_EQ(unknown_command_words(typed).message,
            "Unknown command `quenlor aproval list`. Did you mean `quenlor approvals`? Run "
            "`quenlor help`, or `quenlor op search \"aproval list\"` to find an operation.");
  EXPECT_EQ(unknown_command("clints").message,
            "Unknown command `quenlor clints`. Did you mean `quenlor clients`? Run `quenlor "
            "help`, or `quenlor op search \"clints\"` to find an operation.");
}

}  // namespace
}  // namespace quenlor::cli::help
