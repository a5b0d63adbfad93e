/*
 * Tests `complete` against the real command table and built-in registry. One table pairs typed
 * words with exact answers. Other tests cover the empty cases, operation ids after "op run" and
 * "op describe", and flag lists built from the same global, command and operation sources that
 * `complete` reads.
 */
#include "cli/help/complete.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_table.h"
#include "ops/registry.h"

namespace quenlor::cli::help {
namespace {

// Builds an expected answer in the form `complete` prints: each word and a newline, or a lone
// newline for an empty list.
std::string lines(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& word : words) out += word + "\n";
  return out.empty() ? "\n" : out;
}

std::string lines(std::span<const std::string_view> words) {
  return lines(std::vector<std::string>(words.begin(), words.end()));
}

// Unlike `lines`, gives an empty string for no flags, so that several lists can be joined into one
// expected answer.
std::string flags(std::span<const FlagSpec> flag_list) {
  std::string out;
  for (const auto& flag : flag_list) out += "--" + std::string(flag.name) + "\n";
  return out;
}

TEST(Complete, CommandWordsFlagValuesAndArguments) {
  struct Case {
    std::vector<std::string> words;
    std::string answer;
  };
  // In each case the last word is the partial and the earlier words are the context. For example,
  // "--host x" shows a value-taking global flag consuming its value, and "--json" shows a flag
  // without a value being skipped.
  const Case cases[] = {
      {{"au"}, "auth\n"},
      {{"\"au\""}, "auth\n"},
      {{"auth", "l"}, "login\nlogout\n"},
      {{"auth", "\"\""}, "login\nstatus\nlogout\n"},
      {{"op", ""}, "list\nsearch\ndescribe\nrun\n"},
      {{"--output", ""}, "table\njson\nndjson\ncsv\nid\n"},
      {{"--output", "-"}, "\n"},  // the value rule comes first, also for a dash
      {{"auth", "login", "--store", "e"}, "ephemeral\n"},
      {{"mcp", "install", "--client", ""}, "claude-code\ncodex\ncursor\nvscode\n"},
      {{"--host", "x", "au"}, "auth\n"},
      {{"--json", "auth", "s"}, "status\n"},
      {{"completions", "p"}, "powershell\n"},
      {{"completions", "bash", ""}, "\n"},
      {{"op", "run", "x", "y"}, "\n"},
      {{"zzz", ""}, "\n"},
      {{"cl"}, "clients\n"},
      {{"clients", ""}, "list\nget\ncreate\nupdate\n"},
      {{"help", "ap"}, "api\napprovals\n"},
      {{"schema", "clients.getClientO"}, "clients.getClientOffboarding\n"},
      {{"op", "run", "clients.updateClient", "--entityType", "s"}, "sole_proprietorship\ns_corp\n"},
      {{"op", "run", "clients.updateClient", "--entity-type", "l"}, "llc\n"},
      {{"clients", "update", "--entity_type", "c"}, "c_corp\n"},
      {{"op", "run", "clients.updateClient", "--no-such", ""}, "\n"},
      // An empty word is a command word: no command name begins with it or holds one.
      {{"op", "run", "clients.listClients", "--status", ""}, "active\nprospect\narchived\n"},
      {{"", "op", "run", "clients.listClients", "--status", ""}, "\n"},
      {{"", ""}, "\n"},
      {{"", "au"}, "\n"},
      {{"auth", "", "l"}, "\n"},
  };
  // Brackets each word so that empty words can be seen in a failure message.
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& word : c.words) shown += "[" + word + "]";
    EXPECT_EQ(complete(c.words), c.answer) << shown;
  }
}

// No words, one empty word and one word of two quotes all end with an empty partial and no command
// words, so every first word is offered.
TEST(Complete, NothingTypedGivesEveryFirstWord) {
  EXPECT_EQ(complete({}), lines(first_words()));
  const std::vector<std::string> empty = {""};
  EXPECT_EQ(complete(empty), lines(first_words()));
  const std::vector<std::string> quotes = {"\"\""};
  EXPECT_EQ(complete(quotes), lines(first_words()));
}

// Both commands take an operation id as their first argument; with an empty partial, every
// registry id is expected, in registry order.
TEST(Complete, OperationIdsAfterOpRunAndOpDescribe) {
  const std::string ids = lines(ops::Registry::builtin().ids());
  for (const char* command : {"run", "describe"}) {
    const std::vector<std::string> words = {"op", command, ""};
    EXPECT_EQ(complete(words), ids) << command;
  }
}

// Each expected list is built in the order `flag_names` uses: globals, then the command's flags,
// then the operation's params.
TEST(Complete, FlagNames) {
  const std::string globals = flags(global_flags());
  const std::vector<std::string> bare = {"--"};
  EXPECT_EQ(complete(bare), globals);

  const std::vector<std::string> login = {"auth", "login", "--"};
  EXPECT_EQ(complete(login), globals + flags(find_command("auth login")->flags));

  const auto operation = ops::Registry::builtin().get("clients.getClient");
  ASSERT_TRUE(operation);
  std::string params;
  for (const auto& param : operation->params) params += "--" + param.name + "\n";
  const std::vector<std::string> run = {"op", "run", "clients.getClient", "--"};
  EXPECT_EQ(complete(run), globals + flags(find_command("op run")->flags) + params);
  const std::vector<std::string> unnamed = {"", "clients", "list", "--"};
  EXPECT_EQ(complete(unnamed), globals) << "a leading empty word names no command";
  // A shortcut command brings its operation's params, so "--clientId" is expected to be the only
  // flag name beginning with "--cl".
  const std::vector<std::string> shortcut = {"clients", "get", "--cl"};
  EXPECT_EQ(complete(shortcut), "--clientId\n");
}

}  // namespace
}  // namespace quenlor::cli::help
