// The `quenlor` program end to end: start-up, parse errors in both output modes, unknown commands
// and flags, the version, exit codes, completion, and standard streams that are closed or whose
// reader has gone.

#include <gtest/gtest.h>

#include "harness.h"

namespace quenlor::e2e {
namespace {

// The fixture holds one Quenlor harness, and every run of a test goes through it, so a later check
// can look at what earlier runs left in its folders.
class Program : public ::testing::Test {
protected:
  Quenlor quenlor;
};

// The one JSON line of a failure with this code, message and exit code.
std::string error_line(std::string_view code, std::string_view message, int exit_code) {
  // The message goes in as written, with no escaping, so callers pass it already escaped: `\\\"`
  // in the source becomes `\"` in the expected JSON. Every failure built here has retryable false.
  return "{\"error\":{\"code\":\"" + std::string(code) + "\",\"message\":\"" + std::string(message) +
         "\",\"exit_code\":" + std::to_string(exit_code) + ",\"retryable\":false}}\n";
}

TEST_F(Program, Version) {
  Result r = quenlor.run({"version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "quenlor 0.1.0\n");
  EXPECT_EQ(r.err, "");

  // JSON is asked for three ways: --output json with --version, --json before the command, and
  // --version after a subcommand. Standard output is a pipe here, so each must give the same
  // compact line.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--version", "--output", "json"}, {"--json", "version"}, {"op", "run", "--version", "--json"}}) {
    r = quenlor.run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "{\"name\":\"quenlor\",\"version\":\"0.1.0\"}\n") << "compact off a terminal";
  }
  // An agent variable in the environment alone, with no flag, switches the version to JSON.
  r = quenlor.run({"version"}, {.env = {{"CLAUDECODE", "1"}}});
  EXPECT_EQ(r.out, "{\"name\":\"quenlor\",\"version\":\"0.1.0\"}\n") << "agents get JSON";
  r = quenlor.run({"version", "--output", "ndjson", "--fields", "version"});
  EXPECT_EQ(r.out, "{\"version\":\"0.1.0\"}\n");
}

TEST_F(Program, ParseErrorsInTheModeOfThePlainScan) {
  // Standard error is a terminal: people get the text, unless the words ask for JSON.
  Result r = quenlor.run({"-x"}, {.stderr_terminal = true});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "error: Unknown flag -x. Run `quenlor help`.\n"
            "Run the command with `--help` to see what it takes.\n");

  r = quenlor.run({"--output=json", "-x"}, {.stderr_terminal = true});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, error_line("UNKNOWN_FLAG", "Unknown flag -x. Run `quenlor help`.", 2));

  // Only the joined --output=json form switches the failure to JSON. The two-word form still gives
  // the text error, so only the joined form is seen before the error.
  r = quenlor.run({"--output", "json", "-x"}, {.stderr_terminal = true});
  EXPECT_TRUE(r.err.starts_with("error: Unknown flag -x.")) << "the two-word form is not seen";

  r = quenlor.run({"-x"}, {.env = {{"AGENT", "1"}}, .stderr_terminal = true});
  EXPECT_EQ(r.err, error_line("UNKNOWN_FLAG", "Unknown flag -x. Run `quenlor help`.", 2))
      << "a detected agent gets JSON";

  // Standard error is a pipe: always the JSON line.
  r = quenlor.run({"-x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, error_line("UNKNOWN_FLAG", "Unknown flag -x. Run `quenlor help`.", 2));
}

TEST_F(Program, BadValuesOfGlobalFlags) {
  // The bad --output value is rejected before version runs, so nothing reaches standard output. A
  // terminal gets the text form and a pipe gets the INVALID_INPUT line.
  Result r = quenlor.run({"version", "--output", "yaml"}, {.stderr_terminal = true});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "") << "the version is not printed";
  EXPECT_TRUE(r.err.starts_with("error: --output is table, json, ndjson, csv or id, not yaml.\n"));
  r = quenlor.run({"version", "--output", "yaml"});
  EXPECT_EQ(r.err, error_line("INVALID_INPUT", "--output is table, json, ndjson, csv or id, not yaml.", 2));

  r = quenlor.run({"--progress=xml"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, error_line("INVALID_INPUT", "--progress takes json.", 2));
  r = quenlor.run({"version", "--host"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, error_line("MISSING_INPUT", "--host needs a value.", 2));
}

TEST_F(Program, UnknownCommandsAndFlags) {
  Result r = quenlor.run({"zzqx", "frob"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // The unknown words are named twice: once in the command, and once quoted inside a suggested `op
  // search`, whose quotes show up escaped in the JSON.
  EXPECT_EQ(r.err, error_line("UNKNOWN_COMMAND",
                              "Unknown command `quenlor zzqx frob`. Run `quenlor help`, or "
                              "`quenlor op search \\\"zzqx frob\\\"` to find an operation.",
                              2));

  r = quenlor.run({"approvals", "list", "--bogus"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, error_line("UNKNOWN_FLAG",
                              "`quenlor approvals list` has no flag --bogus. See `quenlor "
                              "approvals list --help`.",
                              2));

  // The byte 0xFF is not valid UTF-8, so the word comes back with U+FFFD in its place, which is
  // the bytes EF BF BD.
  r = quenlor.run({"zzqx\xff"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("`quenlor zzqx\xEF\xBF\xBD`"), std::string::npos)
      << "an argument that is not UTF-8 arrives with U+FFFD: " << r.err;
}

// An unset variable in a script (`quenlor "$X" clients create ...`) gives an empty word; it is a
// word of the command's name like any other, so the words name no command and nothing runs.
TEST_F(Program, EmptyWordsBeforeACommandNameNoCommand) {
  Result r = quenlor.run({"", "version"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // The empty first word shows as a double space in the quoted command and as a leading space in
  // the search text.
  EXPECT_EQ(r.err, error_line("UNKNOWN_COMMAND",
                              "Unknown command `quenlor  version`. Run `quenlor help`, or "
                              "`quenlor op search \\\" version\\\"` to find an operation.",
                              2));

  for (const auto& args : std::vector<std::vector<std::string>>{{"", "clients", "list"},
                                                                {"", "clients", "create", "--name", "x", "--yes"},
                                                                {"", "", "auth", "status"}}) {
    r = quenlor.run(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("{\"error\":{\"code\":\"UNKNOWN_COMMAND\"")) << r.err;
  }

  // The same empty leading word, given to __complete, still exits 0. It prints a lone line feed,
  // the answer when no candidate matches.
  r = quenlor.run({"__complete", "", "op", "run", "clients.listClients", "--status", ""});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\n") << "completes nothing";
}

TEST_F(Program, ExitCodesOfMissingInput) {
  Result r = quenlor.run({"op", "run"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "{\"error\":{\"code\":\"MISSING_INPUT\",\"message\":\"op run needs operation_id.\","
            "\"exit_code\":2,\"retryable\":false,\"fields\":[{\"path\":\"operation_id\","
            "\"code\":\"missing\",\"message\":\"Required.\"}]}}\n");
  r = quenlor.run({"approvals", "wait"});
  EXPECT_EQ(r.status, 2);
}

TEST_F(Program, CompletionNeedsNoRuntimeAndAlwaysSucceeds) {
  Result r = quenlor.run({"__complete", "auth", "l"});
  EXPECT_EQ(r.status, 0);
  // Candidates come one a line in sorted order. A word with no match still exits 0 and prints one
  // empty line, not nothing.
  EXPECT_EQ(r.out, "login\nlogout\n");
  r = quenlor.run({"__complete", "nothing-like-this"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\n");
  // Completion also exits 0 with nothing on standard error when the reader of standard output has
  // gone.
  r = quenlor.run({"__complete", ""}, {.stdout_reader_gone = true});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(Program, AVanishedReaderOfStandardOutputIsQuiet) {
  const Result r = quenlor.run({"version"}, {.stdout_reader_gone = true});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(Program, ClosedStandardStreamsAreOpenedOnDevNull) {
  // The exit codes with closed streams match the ones used elsewhere in this file: 0 for version
  // and 2 for an unknown flag.
  EXPECT_EQ(quenlor.run({"version"}, {.close_standard_streams = true}).status, 0);
  EXPECT_EQ(quenlor.run({"-x"}, {.close_standard_streams = true}).status, 2);
}

TEST_F(Program, NothingIsWrittenToTheSettingsFolder) {
  quenlor.run({"version"});
  quenlor.run({"-x"});
  // Neither a command that succeeds nor one that fails to parse creates the settings folder.
  EXPECT_FALSE(std::filesystem::exists(quenlor.config_dir()));
}

}  // namespace
}  // namespace quenlor::e2e
