/*
 * Tests client-name parsing, endpoint building, each tool's argv with its shell rendering, and the
 * quoting rules of shell_word.
 */
#include "cli/mcp_install/mcp_clients.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quenlor::cli::mcp_install {
namespace {

TEST(McpClients, OnlyTheFourExactNames) {
  EXPECT_EQ(parse_mcp_client("claude-code"), McpClient::claude_code);
  EXPECT_EQ(parse_mcp_client("codex"), McpClient::codex);
  EXPECT_EQ(parse_mcp_client("cursor"), McpClient::cursor);
  EXPECT_EQ(parse_mcp_client("vscode"), McpClient::vscode);
  // The near misses are a capitalised name, the start of a real name, a tool's program name,
  // nothing, and a trailing blank.
  for (const char* name : {"Cursor", "claude", "code", "", "vscode "}) {
    EXPECT_FALSE(parse_mcp_client(name)) << name;
  }
}

TEST(McpClients, EndpointDropsEveryTrailingSlash) {
  EXPECT_EQ(mcp_endpoint("https://q.example"), "https://q.example/api/mcp");
  EXPECT_EQ(mcp_endpoint("https://q.example///"), "https://q.example/api/mcp");
}

// The VS Code case is the only one quoted, because its JSON holds braces and double quotes. The
// other URLs use only plain bytes.
TEST(McpClients, CommandsAndHowTheyAreShown) {
  const std::string url = "https://q.example/api/mcp";
  struct Case {
    McpClient client;
    std::vector<std::string> argv;
    const char* shown;
  };
  const Case cases[] = {
      {McpClient::claude_code,
       {"claude", "mcp", "add", "--transport", "http", "quenlor", url},
       "claude mcp add --transport http quenlor https://q.example/api/mcp"},
      {McpClient::codex,
       {"codex", "mcp", "add", "quenlor", "--url", url},
       "codex mcp add quenlor --url https://q.example/api/mcp"},
      {McpClient::vscode,
       {"code", "--add-mcp", R"({"name":"quenlor","type":"http","url":"https://q.example/api/mcp"})"},
       R"(code --add-mcp '{"name":"quenlor","type":"http","url":"https://q.example/api/mcp"}')"},
  };
  for (const auto& c : cases) {
    const auto argv = mcp_add_command(c.client, url);
    EXPECT_EQ(argv, c.argv);
    EXPECT_EQ(shown_command(argv), c.shown);
  }
  // Cursor has no tool command; its file is edited instead.
  EXPECT_TRUE(mcp_add_command(McpClient::cursor, url).empty());
}

// The cases are the whole plain set, a blank, a quote, a dollar sign, non-ASCII bytes and a comma.
// Each one outside the plain set forces quoting.
TEST(McpClients, ShellWords) {
  struct Case {
    const char* argument;
    const char* shown;
  };
  const Case cases[] = {
      {"AZaz09-./:=@_", "AZaz09-./:=@_"},
      {"", ""},
      {"a b", "'a b'"},
      {"it's", "'it'\\''s'"},
      {"$HOME", "'$HOME'"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'"},
      {"a,b", "'a,b'"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_word(c.argument), c.shown) << c.argument;
  const std::vector<std::string> argv = {"prog", "", "x y"};
  // The empty argument stays empty, so the joined line has two blanks in a row between prog and 'x
  // y'.
  EXPECT_EQ(shown_command(argv), "prog  'x y'");
}

}  // namespace
}  // namespace quenlor::cli::mcp_install
