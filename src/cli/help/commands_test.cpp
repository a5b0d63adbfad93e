// The help and description commands as the dispatcher calls them: what each prints for people
// and for programs, and the failures that end them.

#include "cli/help/commands.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "cli/help/contract.h"
#include "cli/help/help_text.h"
#include "cli/mode.h"
#include "command_inputs.h"
#include "standard_streams.h"
#include "ops/registry.h"
#include "platform/runtime.h"

namespace quenlor::cli::help {
namespace {

using test::env_of;
using test::parse;
using test::Redirect;
using test::split;

// Calls the help functions directly, without the dispatcher, on a parsed line with the format and
// pretty setting each case needs.
class Commands : public ::testing::Test {
protected:
  Commands() : runtime_(platform::Runtime::create().value()) {}

  // Runs `handler` on the parsed words with the format and pretty setting given; `out` gets
  // what it printed.
  template <class Handler>
  Result run(std::string_view words, Format format, Handler handler, bool pretty = false) {
    auto line = main::parse_command_line(split(words));
    EXPECT_TRUE(line) << words;
    Output output;
    output.mode.format = format;
    output.pretty = pretty;
    // Copies `--fields` into the output, where `emit_result` applies it, as the dispatcher's run
    // would.
    if (line->globals.fields) output.fields = split_fields(*line->globals.fields);
    // Every environment variable is unset for these handlers.
    Invocation invocation{std::move(*line), Settings{}, output.mode, output, env_of({}), *runtime_};
    Redirect captured(STDOUT_FILENO);
    Result result = handler(invocation);
    captured.restore();
    out = captured.text();
    return result;
  }

  // The positionals are the words after `help`, so "help auth login" asks for the topic "auth
  // login".
  Result run_help(std::string_view words, Format format, bool pretty = false) {
    return run(
        words, format, [&](const Invocation& invocation) { return help(invocation, invocation.line.positionals); },
        pretty);
  }

  std::string out;
  std::unique_ptr<platform::Runtime> runtime_;
};

// Table output gets the text for people, and every other format gets the same compact JSON; with
// pretty set, the contract prints indented, one key per line.
TEST_F(Commands, HelpPicksTheTopicAndTheForm) {
  struct Case {
    const char* words;
    Format format;
    std::string expected;
  };
  const Case cases[] = {
      {"help", Format::table, top_level_text()},
      {"help auth", Format::table, group_text("auth")},
      {"help auth login", Format::table, command_text(*find_command("auth login"))},
      {"help", Format::json, json_line(help_contract(), false)},
      {"help", Format::ndjson, json_line(help_contract(), false)},
      {"help", Format::id, json_line(help_contract(), false)},
      {"help auth", Format::csv, json_line(group_json("auth"), false)},
      {"help clients list", Format::json, json_line(command_json(*find_command("clients list"), true), false)},
  };
  for (const auto& c : cases) {
    const auto result = run_help(c.words, c.format);
    ASSERT_TRUE(result) << c.words;
    EXPECT_EQ(*result, ExitKind::ok);
    EXPECT_EQ(out, c.expected) << c.words << " as " << mode::format_word(c.format);
  }
  ASSERT_TRUE(run_help("help", Format::json, true));
  EXPECT_EQ(out, json_line(help_contract(), true));
  EXPECT_TRUE(out.starts_with("{\n  \"name\": \"quenlor\",\n"));
}

// An unknown topic fails the same way in both forms, with a suggestion in the message, and prints
// nothing.
TEST_F(Commands, HelpOfAnUnknownTopicPrintsNothing) {
  for (const Format format : {Format::table, Format::json}) {
    const auto result = run_help("help auth nothing", format);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "UNKNOWN_COMMAND");
    EXPECT_EQ(result.error().message,
              "Unknown command `quenlor auth nothing`. Did you mean `quenlor auth`? Run `quenlor "
              "help`, or `quenlor op search \"auth nothing\"` to find an operation.");
    EXPECT_EQ(out, "");
  }
}

// For JSON the description is a record that `--fields` narrows. For a table it is the usage text,
// with no Flags section and the example as its last line.
TEST_F(Commands, OpDescribe) {
  const auto operation = ops::Registry::builtin().get("clients.listClients");
  ASSERT_TRUE(operation);
  ASSERT_TRUE(run("op describe clients.listClients", Format::json, op_describe));
  const auto described = parse(out);
  EXPECT_EQ(described.at("operationId"), "clients.listClients");
  EXPECT_TRUE(described.at("http").at("path").as_string().starts_with("/api/v1"));
  EXPECT_TRUE(described.as_object().contains("paging"));
  EXPECT_TRUE(described.as_object().contains("example"));

  ASSERT_TRUE(run("op describe clients.listClients --fields operationId,example", Format::json, op_describe));
  EXPECT_EQ(out,
            "{\"operationId\":\"clients.listClients\",\"example\":\"quenlor op run "
            "clients.listClients\"}\n");

  ASSERT_TRUE(run("op describe clients.getClient", Format::table, op_describe));
  EXPECT_TRUE(
      out.starts_with("Get a client\n\nUsage: quenlor op run clients.getClient "
                      "[--<field> <value>\u2026]\n\nOperation: clients.getClient ("))
      << out;
  EXPECT_EQ(out.find("Flags:"), std::string::npos);
  EXPECT_TRUE(
      out.ends_with("(see `quenlor help`).\n\nExample: quenlor op run clients.getClient "
                    "--clientId <string>\n"))
      << out;
}

// A missing id, an unknown id and a refused `--output id` each end the command as a failure.
TEST_F(Commands, OpDescribeFailures) {
  auto result = run("op describe", Format::json, op_describe);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "MISSING_INPUT");
  EXPECT_EQ(result.error().message, "op describe needs operation_id.");

  result = run("op describe nosuch.op", Format::json, op_describe);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "NOT_FOUND");
  EXPECT_EQ(out, "");

  result = run("op describe clients.getClient --output id", Format::id, op_describe);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "--output id needs records with an id; use --output json.");
}

// Counts the operations open to agents, then checks each listing line by line: ids strictly
// increase, and with `--agents` every record is for agents.
TEST_F(Commands, OpListAllOrOnlyWhatAgentsMayCall) {
  const auto& all = ops::Registry::builtin().all();
  std::size_t open_to_agents = 0;
  for (const auto& operation : all) {
    if (operation->agent) ++open_to_agents;
  }

  struct Case {
    const char* words;
    bool agents_only;
  };
  const Case cases[] = {
      {"op list", false},
      {"op list --agents", true},
      {"op list --agents=true", true},
      {"op list --agents=false", false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(run(c.words, Format::ndjson, op_list)) << c.words;
    std::size_t lines = 0;
    std::string previous;
    // Each iteration parses one ndjson record, up to the next newline.
    for (std::size_t start = 0; start < out.size();) {
      const auto end = out.find('\n', start);
      const auto record = parse(std::string_view(out).substr(start, end - start));
      const std::string id(record.at("operationId").as_string());
      EXPECT_LT(previous, id) << "id order";
      if (c.agents_only) {
        EXPECT_EQ(record.at("agents"), true) << id;
      }
      previous = id;
      ++lines;
      start = end + 1;
    }
    EXPECT_EQ(lines, c.agents_only ? open_to_agents : all.size()) << c.words;
  }
  // At least one operation is not for agents, so the filtered count really differs from the full
  // one.
  EXPECT_LT(open_to_agents, all.size());
}

// The format never changes the schema: table and csv still print JSON, and an extra word is
// ignored.
TEST_F(Commands, Schema) {
  struct Case {
    const char* words;
    Format format;
    bool pretty;
    const char* starts;
  };
  const Case cases[] = {
      {"schema", Format::json, false, "{\"data\":[\"error\",\"pending_approval\",\"<operationId>\"]}\n"},
      {"schema error", Format::json, true,
       "{\n  \"$schema\": \"https://json-schema.org/draft/2020-12/schema\",\n  \"title\": \"quenlor error "
       "(stderr)\""},
      {"schema error extra", Format::table, false,
       "{\"$schema\":\"https://json-schema.org/draft/2020-12/schema\",\"title\":\"quenlor error (stderr)\""},
      {"schema pending_approval", Format::csv, false,
       "{\"$schema\":\"https://json-schema.org/draft/2020-12/schema\",\"title\":\"quenlor pending approval "
       "(stdout, exit 7)\""},
      {"schema clients.getClient", Format::json, false,
       "{\"$schema\":\"https://json-schema.org/draft/2020-12/schema\",\"title\":\"clients.getClient input\""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(run(c.words, c.format, schema, c.pretty)) << c.words;
    EXPECT_TRUE(out.starts_with(c.starts)) << c.words << "\n" << out;
    EXPECT_TRUE(out.ends_with("}\n")) << c.words;
    // A compact document has its only newline at the end, while a pretty one has more.
    EXPECT_EQ(out.find('\n') == out.size() - 1, !c.pretty) << c.words;
  }
  // Names must match exactly; near misses fall through to the operation lookup and end with
  // NOT_FOUND, printing nothing.
  for (const char* word : {"errors", "pending", "nosuch.op"}) {
    const auto result = run(std::string("schema ") + word, Format::json, schema);
    ASSERT_FALSE(result) << word;
    EXPECT_EQ(result.error().code, "NOT_FOUND") << word;
    EXPECT_EQ(out, "");
  }
}

// The bash script is the same number of bytes in table and JSON format, so the format does not
// touch it.
TEST_F(Commands, Completions) {
  for (const Format format : {Format::table, Format::json}) {
    ASSERT_TRUE(run("completions bash", format, completions));
    EXPECT_EQ(out.size(), 237u);
  }
  ASSERT_TRUE(run("completions zsh extra", Format::table, completions));
  EXPECT_TRUE(out.starts_with("#compdef quenlor\n"));

  auto result = run("completions", Format::table, completions);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "MISSING_INPUT");
  EXPECT_EQ(result.error().message, "completions needs shell.");

  struct Case {
    const char* words;
    const char* message;
  };
  // Matching is case-sensitive, and the message lists the accepted shells in their order.
  const Case refused[] = {
      {"completions Bash", "No completion for \"Bash\": choose bash, zsh, fish, powershell."},
      {"completions tcsh", "No completion for \"tcsh\": choose bash, zsh, fish, powershell."},
  };
  for (const auto& c : refused) {
    result = run(c.words, Format::table, completions);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "INVALID_INPUT");
    EXPECT_EQ(result.error().kind, ExitKind::usage);
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(out, "");
  }
}

}  // namespace
}  // namespace quenlor::cli::help
