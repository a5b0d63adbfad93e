// Help, descriptions, schemas and completion through the built program: which text or document
// each command line prints, on which stream, with which exit status.

#include <string>

#include <gtest/gtest.h>

#include "harness.h"

namespace quenlor::e2e {
namespace {

// Each test gets its own Quenlor, so every test has a fresh temporary home and config folder,
// removed with the fixture.
class Help : public ::testing::Test {
protected:
  Quenlor quenlor;
};

// Counts line feeds: one JSON document ending in "\n" counts 1.
std::size_t line_count(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Help is compared byte for byte across every way of asking: "help", no words, --help and -h for
// the top, "help auth" and "auth" for a group, and --help for a command, even after an unknown
// flag.
TEST_F(Help, TheSameHelpByEveryRoad) {
  const Result top = quenlor.run({"help"});
  ASSERT_EQ(top.status, 0);
  EXPECT_TRUE(top.out.starts_with("Quenlor from the terminal: "));
  EXPECT_NE(top.out.find("Every one of Quenlor's 891 operations runs with"), std::string::npos);
  EXPECT_EQ(top.err, "");
  // The empty list runs the program with only its path as argv.
  for (const auto& words : std::vector<std::vector<std::string>>{{}, {"--help"}, {"-h"}}) {
    const Result r = quenlor.run(words);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, top.out);
  }

  const Result group = quenlor.run({"help", "auth"});
  EXPECT_EQ(group.status, 0);
  EXPECT_TRUE(group.out.starts_with("quenlor auth\n\n  auth login "));
  EXPECT_EQ(quenlor.run({"auth"}).out, group.out);

  const Result login = quenlor.run({"help", "auth", "login"});
  EXPECT_EQ(login.status, 0);
  EXPECT_TRUE(login.out.starts_with("Sign in. People sign in in the browser;"));
  EXPECT_EQ(quenlor.run({"auth", "login", "--help"}).out, login.out);
  EXPECT_EQ(quenlor.run({"auth", "login", "--bogus", "--help"}).out, login.out);
}

// The harness's pipes mean the program never sees a terminal here, so every machine output option
// gives the same one-line JSON.
TEST_F(Help, MachineFormsAreOneLineOffATerminal) {
  const Result json = quenlor.run({"help", "--json"});
  ASSERT_EQ(json.status, 0);
  EXPECT_TRUE(json.out.starts_with("{\"name\":\"quenlor\",\"version\":\"0.1.0\","));
  EXPECT_EQ(line_count(json.out), 1u);
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"help", "--output", "ndjson"}, {"help", "-o", "csv"}, {"help", "--output=id"}}) {
    EXPECT_EQ(quenlor.run(words).out, json.out);
  }
  // An agent gets the contract without asking.
  EXPECT_EQ(quenlor.run({"help"}, {.env = {{"CLAUDECODE", "1"}}}).out, json.out);

  const Result command = quenlor.run({"help", "approvals", "list", "--json"});
  EXPECT_TRUE(command.out.starts_with("{\"name\":\"approvals list\","));
  EXPECT_NE(command.out.find("\"people_only\":true}"), std::string::npos) << command.out;
  const Result group = quenlor.run({"help", "auth", "--json"});
  EXPECT_TRUE(group.out.starts_with("{\"name\":\"auth\",\"commands\":[{\"name\":\"auth login\","));
}

// Unknown words exit 2 and print nothing on standard output; off a terminal the failure is one
// JSON line, at a terminal a line of text starting "error: ".
TEST_F(Help, UnknownTopicsAndCommands) {
  Result r = quenlor.run({"help", "auth", "nothing"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "{\"error\":{\"code\":\"UNKNOWN_COMMAND\",\"message\":\"Unknown command `quenlor auth "
            "nothing`. Did you mean `quenlor auth`? Run `quenlor help`, or `quenlor op search "
            "\\\"auth nothing\\\"` to find an operation.\",\"exit_code\":2,\"retryable\":false}}\n");

  // stderr_terminal gives standard error a pseudo-terminal, read from its master.
  r = quenlor.run({"hlep"}, {.stderr_terminal = true});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(
      r.err.starts_with("error: Unknown command `quenlor hlep`. Run `quenlor help`, or "
                        "`quenlor op search \"hlep\"` to find an operation.\n"))
      << r.err;
  r = quenlor.run({"aproval", "list"});
  EXPECT_NE(r.err.find("Did you mean `quenlor approvals`?"), std::string::npos) << r.err;
}

TEST_F(Help, OperationDescriptionsAndLists) {
  Result r = quenlor.run({"op", "describe", "clients.getClient", "--json"});
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(
      r.out.starts_with("{\"operationId\":\"clients.getClient\",\"summary\":\"Get a "
                        "client\",\"class\":\"read\","));
  EXPECT_NE(r.out.find("\"example\":\"quenlor op run clients.getClient --clientId <string>\"}"),
            std::string::npos);

  r = quenlor.run({"op", "describe", "clients.getClient"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.ends_with("\nExample: quenlor op run clients.getClient --clientId <string>\n"));

  // An unknown operation exits 3, while a missing operation id is a usage failure with 2.
  r = quenlor.run({"op", "describe", "nosuch.op", "--json"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("\"code\":\"NOT_FOUND\""), std::string::npos);
  r = quenlor.run({"op", "describe"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("op describe needs operation_id."), std::string::npos);

  r = quenlor.run({"op", "list", "--agents", "--output", "ndjson", "--fields", "operationId"});
  EXPECT_EQ(r.status, 0);
  // Over 500 lines, each a JSON object of the chosen field.
  EXPECT_GT(line_count(r.out), 500u);
  EXPECT_TRUE(r.out.starts_with("{\"operationId\":\"")) << r.out.substr(0, 100);
  EXPECT_EQ(quenlor.run({"op", "list", "--output", "id"}).status, 2) << "brief descriptions carry no id";
}

TEST_F(Help, Schemas) {
  Result r = quenlor.run({"schema"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "{\"data\":[\"error\",\"pending_approval\",\"<operationId>\"]}\n");
  r = quenlor.run({"schema", "error"});
  EXPECT_EQ(line_count(r.out), 1u);
  EXPECT_NE(r.out.find("\"enum\":[0,1,2,3,4,5,6,7,8,9,130]"), std::string::npos);
  r = quenlor.run({"schema", "errors"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
}

TEST_F(Help, CompletionScriptsAndAnswers) {
  // --json leaves the script as shell text, which starts with a comment rather than JSON.
  Result r = quenlor.run({"completions", "bash", "--json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.size(), 237u);
  EXPECT_TRUE(r.out.starts_with("# quenlor completion for bash."));
  r = quenlor.run({"completions", "Bash"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("No completion for \\\"Bash\\\": choose bash, zsh, fish, powershell."), std::string::npos)
      << r.err;
  // Writing the script to a pipe with no reader still exits 0 and prints nothing on standard
  // error.
  r = quenlor.run({"completions", "zsh"}, {.stdout_reader_gone = true});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");

  // One candidate per line for the typed prefix; an unknown context prints a single empty line.
  r = quenlor.run({"__complete", "auth", "l"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "login\nlogout\n");
  r = quenlor.run({"__complete", "completions", "p"});
  EXPECT_EQ(r.out, "powershell\n");
  r = quenlor.run({"__complete", "nothing", "x"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\n");
}

}  // namespace
}  // namespace quenlor::e2e
