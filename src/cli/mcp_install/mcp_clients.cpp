/*
 * Maps --client names to apps and builds the argv that each app's own tool takes to add the
 * "quenlor" server. It also renders that argv as one line that a POSIX shell reads back to the
 * same words, for display and for --print.
 */
#include "cli/mcp_install/mcp_clients.h"

#include <boost/json/object.hpp>

#include "base/number_text.h"
#include "output/text.h"

namespace quenlor::cli::mcp_install {
namespace {

// Only these ASCII bytes may stand unquoted; every byte of 0x80 and above is outside the set, so
// UTF-8 text is always quoted.
bool plain_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || base::is_digit(c) || c == '-' || c == '.' ||
         c == '/' || c == ':' || c == '=' || c == '@' || c == '_';
}

// {"name":"quenlor","type":"http","url":...}, compact, as VS Code's --add-mcp takes it.
std::string vscode_server(std::string_view url) {
  boost::json::object server;
  server.emplace("name", "quenlor");
  server.emplace("type", "http");
  server.emplace("url", url);
  return text::compact(server);
}

}  // namespace

// The index in mcp_client_names is the enum value, so both must stay in the same order.
std::optional<McpClient> parse_mcp_client(std::string_view name) {
  for (std::size_t i = 0; i < mcp_client_names.size(); ++i) {
    if (mcp_client_names[i] == name) return static_cast<McpClient>(i);
  }
  return std::nullopt;
}

std::string mcp_endpoint(std::string_view origin) {
  while (origin.ends_with('/')) origin.remove_suffix(1);
  return std::string(origin) + "/api/mcp";
}

std::vector<std::string> mcp_add_command(McpClient client, std::string_view url) {
  const std::string address(url);
  switch (client) {
    case McpClient::claude_code:
      return {"claude", "mcp", "add", "--transport", "http", "quenlor", address};
    case McpClient::codex:
      return {"codex", "mcp", "add", "quenlor", "--url", address};
    case McpClient::vscode:
      return {"code", "--add-mcp", vscode_server(url)};
    case McpClient::cursor:
      // Cursor has no tool to run; its file is edited, so the caller gets an empty argv.
      break;
  }
  return {};
}

// An argument counts as plain only if every byte is a plain byte. An empty argument has no bytes,
// so it comes back empty, not as ''.
std::string shell_word(std::string_view argument) {
  bool plain = true;
  for (const char c : argument) plain = plain && plain_byte(c);
  if (plain) return std::string(argument);
  std::string out = "'";
  for (const char c : argument) {
    if (c == '\'') {
      // Ends the quoted run, writes an escaped quote, and starts a new run: "it's" becomes
      // 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string shown_command(std::span<const std::string> argv) {
  std::string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) line += ' ';
    line += shell_word(argv[i]);
  }
  return line;
}

}  // namespace quenlor::cli::mcp_install
