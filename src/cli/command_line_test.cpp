// Splitting argument words into a CommandLine, and the readers of parsed flags.

#include <sstream>

#include <fmt/format.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "command_inputs.h"
#include "expected_failure.h"

namespace quenlor::cli {

using test::split;

// PrintTo sits in quenlor::cli so GoogleTest finds it by argument-dependent lookup. It shows a
// flag as "--name=value" or "--name (bare)".
void PrintTo(const ParsedFlag& flag, std::ostream* os) {
  *os << "--" << flag.name << (flag.value ? "=" + *flag.value : std::string(" (bare)"));
}

namespace {

CommandLine parse_ok(const std::vector<std::string>& words) {
  auto line = main::parse_command_line(words);
  // A failed parse is reported with its message, and an empty CommandLine is returned so the rest
  // of the test still runs.
  EXPECT_TRUE(line) << (line ? "" : line.error().message);
  return line ? std::move(*line) : CommandLine{};
}
CommandLine parse_ok(std::string_view text) { return parse_ok(split(text)); }

Failure parse_failure(const std::vector<std::string>& words) {
  auto line = main::parse_command_line(words);
  EXPECT_FALSE(line) << "parsed";
  // A parse that succeeds unexpectedly yields a Failure with an empty code and message, so the
  // checks that follow fail too.
  return line ? test::expected_failure("", "", ExitKind::ok, false) : line.error();
}

std::string command_name(const CommandLine& line) { return line.command ? line.command->name : "(none)"; }

TEST(Parse, OperationRunWithFlagsAndAShortField) {
  // "-f" is stored under its long name "field", with "status=open" kept whole as its value.
  const CommandLine line = parse_ok("op run clients.listClients --limit 5 -f status=open");
  EXPECT_EQ(command_name(line), "op run");
  EXPECT_EQ(line.positionals, std::vector<std::string>{"clients.listClients"});
  EXPECT_EQ(line.flags, (std::vector<ParsedFlag>{{"limit", "5"}, {"field", "status=open"}}));
}

TEST(Parse, DoubleDashEndsFlags) {
  // After "--", "--json" is positional and the json global stays off. A leading "--" still lets
  // "auth login" be recognised, because positionals keep feeding the command words.
  CommandLine line = parse_ok("op run -- --json x");
  EXPECT_EQ(command_name(line), "op run");
  EXPECT_EQ(line.positionals, (std::vector<std::string>{"--json", "x"}));
  EXPECT_FALSE(line.globals.json);

  line = parse_ok("-- auth login");
  EXPECT_EQ(command_name(line), "auth login");
  EXPECT_TRUE(line.positionals.empty());
}

TEST(Parse, NumbersAndLoneDashesArePositional) {
  // The vector form is needed for the empty word. Each word here is either numeric or at most one
  // scalar.
  const CommandLine line = parse_ok(
      std::vector<std::string>{"op", "run", "x", "-5", "-inf", "-", "", "-0.25", "-1e3", "-NaN", "+7", "-.5"});
  EXPECT_EQ(line.positionals,
            (std::vector<std::string>{"x", "-5", "-inf", "-", "", "-0.25", "-1e3", "-NaN", "+7", "-.5"}));
  EXPECT_TRUE(line.flags.empty());
}

TEST(Parse, UnknownShortAndSingleDashFlags) {
  // "-e", "-x" and "-é" are two-scalar words with no short flag. "-abc", "-1e" and "-5x" are not
  // numbers and lack "--".
  for (const char* word : {"-e", "-x", "-abc", "-1e", "-5x", "-é"}) {
    const Failure f = parse_failure({"version", word});
    EXPECT_EQ(f.code, "UNKNOWN_FLAG") << word;
    EXPECT_EQ(f.message, fmt::format("Unknown flag {}. Run `quenlor help`.", word));
    EXPECT_EQ(f.kind, ExitKind::usage);
    EXPECT_TRUE(f.fields.empty());
  }
}

TEST(Parse, GlobalFlags) {
  // "--yes=no" is on because only "false" turns a flag off. Output ends as "c" from the last -o,
  // and "--profile=" leaves an empty string rather than none.
  CommandLine line = parse_ok(
      "--json=false --yes=no --output a --output b -o c --fields=x,y --host h --profile= "
      "--progress json -h -V --no-tui --interactive --no-input");
  const GlobalFlags& g = line.globals;
  EXPECT_FALSE(g.json);
  EXPECT_TRUE(g.yes);
  EXPECT_EQ(g.output, "c");
  EXPECT_EQ(g.fields, "x,y");
  EXPECT_EQ(g.host, "h");
  EXPECT_EQ(g.profile, "");
  EXPECT_EQ(g.progress, "json");
  EXPECT_TRUE(g.help && g.version && g.no_tui && g.interactive && g.no_input);
  EXPECT_TRUE(line.flags.empty());

  line = parse_ok("--output --json");
  EXPECT_EQ(line.globals.output, "--json") << "a value flag takes whatever follows";
  EXPECT_FALSE(line.globals.json);
  // A later bare flag overrides the earlier "false", and "0" is not "false".
  EXPECT_TRUE(parse_ok("--json=false --json").globals.json);
  EXPECT_TRUE(parse_ok("--json=0").globals.json);
}

TEST(Parse, FailuresOfGlobalFlags) {
  struct Case {
    std::vector<std::string> words;
    std::string code;
    std::string message;
  };
  // "-f" reports its missing value under the long name "--field".
  const std::vector<Case> cases{
      {{"--output"}, "MISSING_INPUT", "--output needs a value."},
      {{"version", "-o"}, "MISSING_INPUT", "--output needs a value."},
      {{"--progress=xml"}, "INVALID_INPUT", "--progress takes json."},
      {{"--progress", "JSON"}, "INVALID_INPUT", "--progress takes json."},
      {{"op", "run", "--limit"}, "MISSING_INPUT", "--limit needs a value."},
      {{"op", "run", "-f"}, "MISSING_INPUT", "--field needs a value."},
  };
  for (const Case& c : cases) {
    const Failure f = parse_failure(c.words);
    EXPECT_EQ(f.code, c.code) << c.message;
    EXPECT_EQ(f.message, c.message);
    EXPECT_EQ(f.kind, ExitKind::usage);
    EXPECT_FALSE(f.retryable);
  }
}

TEST(Parse, BooleanFieldsTakeOnlyTrueOrFalseFromTheNextWord) {
  const std::string op = "clients.listClientNotes";
  // includeArchived is a boolean field of the named operation, found by its exact name.
  CommandLine line = parse_ok("op run " + op + " --includeArchived false");
  EXPECT_EQ(line.flags, (std::vector<ParsedFlag>{{"includeArchived", "false"}}));

  // "include-archived" is found through camel_case. "maybe" is neither true nor false, so the flag
  // stays bare and the word becomes positional.
  line = parse_ok("op run " + op + " --include-archived maybe");
  EXPECT_EQ(line.flags, (std::vector<ParsedFlag>{{"include-archived", std::nullopt}}));
  EXPECT_EQ(line.positionals, (std::vector<std::string>{op, "maybe"}));

  // An inline value is kept even if it is not true or false. "TRUE" is not consumed, because the
  // comparison is case-sensitive.
  line = parse_ok("op run " + op + " --include_archived=maybe --includeArchived TRUE");
  EXPECT_EQ(line.flags,
            (std::vector<ParsedFlag>{{"include_archived", "maybe"}, {"includeArchived", std::nullopt}}));
  EXPECT_EQ(line.positionals, (std::vector<std::string>{op, "TRUE"}));
}

TEST(Parse, FieldFlagsOfOperationsAndShortcuts) {
  // A value-taking field consumes the next word even when it is a long flag.
  CommandLine line = parse_ok("op run tasks.createTask --due-date 2026-01-31 --title --x");
  EXPECT_EQ(line.flags, (std::vector<ParsedFlag>{{"due-date", "2026-01-31"}, {"title", "--x"}}));

  // --nope is not a field of the shortcut's operation, so the default rule applies. It leaves the
  // long flag "--json" to be read as a global.
  line = parse_ok("tasks create --due_date 2026-01-31 --nope --json");
  EXPECT_EQ(command_name(line), "tasks create");
  EXPECT_EQ(line.flags, (std::vector<ParsedFlag>{{"due_date", "2026-01-31"}, {"nope", std::nullopt}}))
      << "an unknown field flag does not take a following long flag";
  EXPECT_TRUE(line.globals.json);

  // An unknown flag on a shortcut takes a following plain word.
  line = parse_ok("clients get abc --nope value");
  EXPECT_EQ(line.flags, (std::vector<ParsedFlag>{{"nope", "value"}}));
  EXPECT_EQ(line.positionals, std::vector<std::string>{"abc"});
}

TEST(Parse, FlagsBeforeTheCommandOrTheOperationTakeTheNextWord) {
  // Before the operation's name, op run has no field operation, so the default rule takes "x".
  CommandLine line = parse_ok("op run --foo x clients.listClients");
  EXPECT_EQ(line.flags, (std::vector<ParsedFlag>{{"foo", "x"}}));
  EXPECT_EQ(line.positionals, std::vector<std::string>{"clients.listClients"});

  // With no command, "--verbose" consumes "auth". "login" alone then names nothing.
  line = parse_ok("--verbose auth login");
  EXPECT_EQ(command_name(line), "(none)");
  EXPECT_EQ(line.flags, (std::vector<ParsedFlag>{{"verbose", "auth"}}));
  EXPECT_EQ(line.positionals, std::vector<std::string>{"login"});

  // A leading word that names nothing keeps the later words from forming a command.
  line = parse_ok("foo auth login");
  EXPECT_EQ(command_name(line), "(none)");
  EXPECT_EQ(line.positionals, (std::vector<std::string>{"foo", "auth", "login"}));
}

// An empty word is a positional word like any other, also among the words of a command's name:
// the words joined by one blank then differ from every name, so no command runs.
TEST(Parse, EmptyWordsAreWordsOfTheCommandName) {
  struct Case {
    std::vector<std::string> words;
    std::string command;
    std::vector<std::string> positionals;
  };
  // An empty word before or between a command's words blocks the match, while a trailing one is
  // only a positional after the command. A global flag in front does not count as a word.
  const Case cases[] = {
      {{"", "version"}, "(none)", {"", "version"}},
      {{"", "", "version"}, "(none)", {"", "", "version"}},
      {{"", "clients", "list"}, "(none)", {"", "clients", "list"}},
      {{"--json", "", "auth", "status"}, "(none)", {"", "auth", "status"}},
      {{"--", "", "version"}, "(none)", {"", "version"}},
      {{"clients", "", "list"}, "(none)", {"clients", "", "list"}},
      {{"auth", "login", ""}, "auth login", {""}},
      {{"op", "run", "", "x"}, "op run", {"", "x"}},
      {{"version", "", ""}, "version", {"", ""}},
  };
  for (const Case& c : cases) {
    const CommandLine line = parse_ok(c.words);
    const std::string shown = fmt::format("[{}]", fmt::join(c.words, "]["));
    EXPECT_EQ(command_name(line), c.command) << shown;
    EXPECT_EQ(line.positionals, c.positionals) << shown;
  }

  const CommandLine line = parse_ok(std::vector<std::string>{"", "clients", "create", "--name", "x"});
  EXPECT_EQ(command_name(line), "(none)") << "an unset variable in a script runs nothing";
  // With no command, "--name" takes "x" by the default rule.
  EXPECT_EQ(line.flags, (std::vector<ParsedFlag>{{"name", "x"}}));
}

TEST(Parse, OtherBuiltInCommandsNeverTakeTheNextWordForAStrangeFlag) {
  // approvals list is built in and has no field operation: --bogus stays bare and x positional,
  // while "--cursor=" keeps its empty inline value.
  CommandLine line = parse_ok("approvals list --bogus x --cursor=");
  EXPECT_EQ(line.flags, (std::vector<ParsedFlag>{{"bogus", std::nullopt}, {"cursor", ""}}));
  EXPECT_EQ(line.positionals, std::vector<std::string>{"x"});

  // --store takes a value from the next word. --agent is one of auth login's own flags and takes
  // none, so x stays positional.
  line = parse_ok("auth login --store file --agent x");
  EXPECT_EQ(line.flags, (std::vector<ParsedFlag>{{"store", "file"}, {"agent", std::nullopt}}));
  EXPECT_EQ(line.positionals, std::vector<std::string>{"x"});
}

TEST(CheckCommandFlags, RefusesFlagsABuiltInCommandDoesNotTake) {
  auto check = [](std::string_view text) { return check_command_flags(parse_ok(text)); };
  auto refused = check("version --x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "UNKNOWN_FLAG");
  // version takes no flags, so the message has no "It takes" sentence.
  EXPECT_EQ(refused.error().message, "`quenlor version` has no flag --x. See `quenlor version --help`.");

  // --agent takes no value, so --bogus is parsed as a separate flag. The listed flags follow the
  // command's table order.
  refused = check("auth login --agent --bogus");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "`quenlor auth login` has no flag --bogus. It takes --agent, --person, --device, "
            "--paste, --no-browser, --store, --scope, --with-token. See `quenlor auth login "
            "--help`.");

  // op run, a shortcut command and a line with no command are not checked. op search accepts its
  // own --limit and --live.
  EXPECT_TRUE(check("op run x --anything 1"));
  EXPECT_TRUE(check("clients list --anything 1"));
  EXPECT_TRUE(check("nothing --anything 1"));
  EXPECT_TRUE(check("op search a b --limit 3 --live --json"));
}

TEST(FlagReaders, SetValueAndFields) {
  auto flags = [](std::string_view text) { return parse_ok("op run x " + std::string(text)).flags; };
  EXPECT_TRUE(flag_set(flags("--all"), "all"));
  EXPECT_TRUE(flag_set(flags("--all=yes"), "all"));
  EXPECT_FALSE(flag_set(flags("--all=false"), "all"));
  // Any occurrence other than "false" sets the flag, whatever comes before it.
  EXPECT_TRUE(flag_set(flags("--all=false --all"), "all"));
  EXPECT_FALSE(flag_set(flags("--other"), "all"));

  EXPECT_EQ(flag_value(flags("--cursor a --cursor b"), "cursor"), "b");
  // "--cursor=" gives an empty value, which is distinct from the none of a bare flag.
  EXPECT_EQ(flag_value(flags("--cursor="), "cursor"), "");
  EXPECT_EQ(flag_value(flags("--dry-run"), "dry-run"), std::nullopt);
  EXPECT_EQ(flag_value(flags(""), "cursor"), std::nullopt);

  const std::vector<ParsedFlag> mixed{{"field", "a=1"}, {"field", std::nullopt}, {"x", "y"}, {"field", "b=2"}};
  // The bare field and the other flag are skipped, and order is kept.
  EXPECT_EQ(field_values(mixed), (std::vector<std::string_view>{"a=1", "b=2"}));
}

TEST(CamelCase, JoinsWordsAtSeparators) {
  // A digit after a separator is kept as is: "x-1" gives "x1".
  const std::vector<std::pair<std::string, std::string>> cases{
      {"due-date", "dueDate"}, {"due_date", "dueDate"},
      {"dueDate", "dueDate"},  {"a--b", "aB"},
      {"a-_b", "aB"},          {"trailing-", "trailing"},
      {"-lead", "Lead"},       {"x-ß", "xSS"},
      {"x-é", "xÉ"},           {"", ""},
      {"x-1", "x1"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(camel_case(in), out) << in;
}

}  // namespace
}  // namespace quenlor::cli
