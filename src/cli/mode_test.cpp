// Mode detection from flags, terminals and the environment, and the output settings.

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "cli/mode.h"
#include "command_inputs.h"

namespace quenlor::cli {
namespace {

using test::env_of;
using test::Vars;

// Standard input and output both on a terminal, the only setting in which prompts and a pager are
// possible.
constexpr TerminalInfo terminal{.stdin_tty = true, .stdout_tty = true};
// Neither stream is on a terminal, as when both are piped; the pager tests expect no pager here.
constexpr TerminalInfo piped{.stdin_tty = false, .stdout_tty = false};

TEST(DetectMode, Agents) {
  struct Case {
    Vars vars;
    std::optional<std::string> agent;
    std::string source;
  };
  // Each case gives the environment, the expected agent and the variable credited. QUENLOR_AGENT
  // is taken as written, even "0", but a spaced value gives way to CLAUDECODE. AGENT of "1",
  // "true" or a spaced value becomes "agent", while "TRUE" and "builder_7" stay as written. "0"
  // means no agent, and an empty AGENT lets CODEX_THREAD_ID decide. AI_AGENT outranks AGENT, and
  // GEMINI_CLI outranks CURSOR_AGENT.
  const std::vector<Case> cases{
      {{{"QUENLOR_AGENT", "my-bot"}}, "my-bot", "QUENLOR_AGENT"},
      {{{"QUENLOR_AGENT", "my bot"}, {"CLAUDECODE", "1"}}, "claude-code", "CLAUDECODE"},
      {{{"QUENLOR_AGENT", "0"}}, "0", "QUENLOR_AGENT"},
      {{{"AI_AGENT", "x_1"}, {"AGENT", "y"}}, "x_1", "AI_AGENT"},
      {{{"AGENT", "1"}}, "agent", "AGENT"},
      {{{"AGENT", "true"}}, "agent", "AGENT"},
      {{{"AGENT", "TRUE"}}, "TRUE", "AGENT"},
      {{{"AGENT", "builder_7"}}, "builder_7", "AGENT"},
      {{{"AGENT", "my bot"}}, "agent", "AGENT"},
      {{{"AGENT", "0"}}, std::nullopt, ""},
      {{{"AGENT", ""}, {"CODEX_THREAD_ID", "t"}}, "codex", "CODEX_THREAD_ID"},
      {{{"GEMINI_CLI", "1"}, {"CURSOR_AGENT", "1"}}, "gemini-cli", "GEMINI_CLI"},
      {{{"CURSOR_AGENT", "yes"}}, "cursor", "CURSOR_AGENT"},
      {{}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const Mode mode = detect_mode({}, terminal, env_of(c.vars));
    EXPECT_EQ(mode.agent, c.agent) << c.vars.begin()->first;
    // The source is compared only when an agent is expected.
    if (c.agent) {
      EXPECT_EQ(mode.agent_source, c.source);
    }
  }
}

// A detected agent with no flags gets JSON, no prompts and no pager, even at a terminal.
TEST(DetectMode, AQuietAgentGetsJsonAndNothingInteractive) {
  const Mode mode = detect_mode({}, terminal, env_of({{"CLAUDECODE", "1"}}));
  EXPECT_EQ(mode.format, Format::json);
  EXPECT_FALSE(mode.prompts);
  EXPECT_EQ(mode.pager, std::nullopt);

  // Asking for interaction brings back table output and prompts even under CI, though CI still
  // withholds the pager.
  const Mode asked = detect_mode({.interactive = true}, terminal, env_of({{"CLAUDECODE", "1"}, {"CI", "true"}}));
  EXPECT_EQ(asked.format, Format::table);
  EXPECT_TRUE(asked.prompts) << "a prompt request that is on overrides CI";
  EXPECT_EQ(asked.pager, std::nullopt) << "no pager under CI";

  // QUENLOR_INTERACTIVE of "Yes" counts as the request, and without CI the default pager `less
  // -FRX` returns.
  const Mode asked_by_env =
      detect_mode({}, terminal, env_of({{"CLAUDECODE", "1"}, {"QUENLOR_INTERACTIVE", "Yes"}}));
  EXPECT_EQ(asked_by_env.format, Format::table);
  EXPECT_TRUE(asked_by_env.prompts);
  EXPECT_EQ(asked_by_env.pager, "less -FRX");
}

// Prompts are on by default at a terminal. Each later case turns them off, even with
// --interactive: --no-input, QUENLOR_NO_INPUT, JSON output, or standard input that is not a
// terminal.
TEST(DetectMode, PromptRequests) {
  const Env none = env_of({});
  EXPECT_TRUE(detect_mode({}, terminal, none).prompts);
  EXPECT_FALSE(detect_mode({.no_input = true, .interactive = true}, terminal, none).prompts);
  EXPECT_FALSE(detect_mode({}, terminal, env_of({{"QUENLOR_NO_INPUT", "1"}})).prompts);
  EXPECT_FALSE(detect_mode({.json = true, .interactive = true}, terminal, none).prompts)
      << "prompts need table output";
  TerminalInfo no_stdin = terminal;
  no_stdin.stdin_tty = false;
  EXPECT_FALSE(detect_mode({.interactive = true}, no_stdin, none).prompts);
}

// --format outranks --json, and --json outranks QUENLOR_OUTPUT. The variable is read only in lower
// case, and an unknown word there falls back to table without failing.
TEST(DetectMode, Formats) {
  EXPECT_EQ(detect_mode({.json = true, .format = Format::csv}, terminal, env_of({})).format, Format::csv);
  EXPECT_EQ(detect_mode({}, terminal, env_of({{"QUENLOR_OUTPUT", "yaml"}})).format, Format::table);
  EXPECT_EQ(detect_mode({}, terminal, env_of({{"QUENLOR_OUTPUT", "NDJSON"}})).format, Format::table);
  EXPECT_EQ(detect_mode({}, terminal, env_of({{"QUENLOR_OUTPUT", "ndjson"}})).format, Format::ndjson);
  EXPECT_EQ(detect_mode({.json = true}, terminal, env_of({{"QUENLOR_OUTPUT", "csv"}})).format, Format::json);
}

// CI of "true" keeps table output but drops prompts and the pager; "0" does not count as CI.
TEST(DetectMode, CiPagerAndProgress) {
  const Mode ci = detect_mode({}, terminal, env_of({{"CI", "true"}}));
  EXPECT_EQ(ci.format, Format::table);
  EXPECT_FALSE(ci.prompts);
  EXPECT_EQ(ci.pager, std::nullopt);
  EXPECT_TRUE(detect_mode({}, terminal, env_of({{"CI", "0"}})).prompts);

  // PAGER of `cat` means no pager, and an empty QUENLOR_PAGER with PAGER `more` still yields `less
  // -FRX`. `more -s` is kept as given, and a dumb terminal or piped output gets no pager.
  EXPECT_EQ(detect_mode({}, terminal, env_of({{"PAGER", "cat"}})).pager, std::nullopt);
  EXPECT_EQ(detect_mode({}, terminal, env_of({{"QUENLOR_PAGER", ""}, {"PAGER", "more"}})).pager, "less -FRX");
  EXPECT_EQ(detect_mode({}, terminal, env_of({{"PAGER", "more -s"}})).pager, "more -s");
  EXPECT_EQ(detect_mode({}, terminal, env_of({{"TERM", "dumb"}})).pager, std::nullopt);
  EXPECT_EQ(detect_mode({}, piped, env_of({})).pager, std::nullopt);

  // JSON progress comes only from its own flag and is kept even when piped.
  EXPECT_TRUE(detect_mode({.json = true, .progress_json = true}, piped, env_of({})).progress_json);
  EXPECT_FALSE(detect_mode({.json = true}, terminal, env_of({})).progress_json);
}

// An --output word outside the five accepted is a usage error, not a fallback to table.
TEST(ResolveMode, BadOutputAndThePlainScan) {
  const Terminals none{};
  GlobalFlags flags;
  flags.output = "yaml";
  auto refused = resolve_mode(&flags, {}, none, env_of({}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "INVALID_INPUT");
  EXPECT_EQ(refused.error().message, "--output is table, json, ndjson, csv or id, not yaml.");
  EXPECT_EQ(refused.error().kind, ExitKind::usage);

  // Without parsed flags the mode comes from a plain scan of the words. In this scan
  // `--output=ndjson` yields json and `--output=csv` yields table, while `--output json` as two
  // words is not read.
  auto scan = [&](std::vector<std::string> words) {
    return resolve_mode(nullptr, words, none, env_of({})).value();
  };
  EXPECT_EQ(scan({"--output=ndjson", "-x"}).format, Format::json);
  EXPECT_EQ(scan({"--json"}).format, Format::json);
  EXPECT_EQ(scan({"--output", "json", "-x"}).format, Format::table);
  EXPECT_EQ(scan({"--output=csv"}).format, Format::table);
}

// Width is held to 40 through 400 columns and height to at least 5 rows, so a 30 by 3 terminal
// gives 40 by 5.
TEST(OutputSettings, WidthHeightAndPretty) {
  const Env none = env_of({});
  Mode json_mode;
  json_mode.format = Format::json;
  auto tty = [](std::optional<platform::TerminalSize> size) { return Terminals{true, true, true, size}; };
  EXPECT_EQ(Output::create(Mode{}, {}, tty(platform::TerminalSize{30, 3}), none).width, 40u);
  EXPECT_EQ(Output::create(Mode{}, {}, tty(platform::TerminalSize{30, 3}), none).height, 5u);
  EXPECT_EQ(Output::create(Mode{}, {}, tty(platform::TerminalSize{1000, 50}), none).width, 400u);
  // With no terminal size, COLUMNS sets the width, and LINES sets the height only when COLUMNS is
  // also set. Otherwise the output is 100 by 40.
  const Output by_columns = Output::create(Mode{}, {}, tty(std::nullopt), env_of({{"COLUMNS", "120"}}));
  EXPECT_EQ(by_columns.width, 120u);
  EXPECT_EQ(by_columns.height, 40u);
  const Output unknown = Output::create(Mode{}, {}, tty(std::nullopt), env_of({{"LINES", "10"}}));
  EXPECT_EQ(unknown.width, 100u);
  EXPECT_EQ(unknown.height, 40u);
  EXPECT_EQ(Output::create(Mode{}, {}, tty(std::nullopt), env_of({{"COLUMNS", "80"}, {"LINES", "12"}})).height,
            12u);

  // JSON to a pipe has unlimited width and is compact; the same output to a terminal is pretty.
  const Output to_a_pipe = Output::create(json_mode, {}, Terminals{}, none);
  EXPECT_EQ(to_a_pipe.width, Output::unlimited_width);
  EXPECT_FALSE(to_a_pipe.pretty);
  EXPECT_TRUE(Output::create(json_mode, {}, tty(std::nullopt), none).pretty);
  EXPECT_FALSE(to_a_pipe.stdout_closed);
}

// Items are trimmed and blank ones dropped, so a list of only commas stays an empty list, distinct
// from having no list.
TEST(OutputSettings, Fields) {
  const Env none = env_of({});
  EXPECT_EQ(Output::create(Mode{}, "a, ,b.c,", Terminals{}, none).fields, (std::vector<std::string>{"a", "b.c"}));
  EXPECT_EQ(Output::create(Mode{}, ",", Terminals{}, none).fields, std::vector<std::string>{});
  EXPECT_EQ(Output::create(Mode{}, std::nullopt, Terminals{}, none).fields, std::nullopt);
}

}  // namespace
}  // namespace quenlor::cli
