#pragma once
// The AI apps that `mcp install` can add Quenlor to, and the commands that their own tools take
// to add an MCP server.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/word_list.h"

namespace quenlor::cli::mcp_install {

enum class McpClient { claude_code, codex, cursor, vscode };

// The `--client` names, in the order of `McpClient`, which is the order they are listed in.
inline constexpr std::array<std::string_view, 4> mcp_client_names{"claude-code", "codex", "cursor", "vscode"};

// "claude-code, codex, cursor or vscode".
inline constexpr auto mcp_client_choices = text::choice_list(mcp_client_names);

// The client named exactly (lower case), or none.
std::optional<McpClient> parse_mcp_client(std::string_view name);

// The service's MCP endpoint: the origin without its trailing "/" characters, then "/api/mcp".
std::string mcp_endpoint(std::string_view origin);

// The program and arguments that add the server named "quenlor" at `url` to an app that has a
// tool of its own for that (every client but Cursor, whose file is edited instead).
std::vector<std::string> mcp_add_command(McpClient client, std::string_view url);

// An argument as a POSIX shell reads it back: unchanged when it holds only letters, digits and
// "-./:=@_", else in single quotes (a quote inside written '\''); empty stays empty.
std::string shell_word(std::string_view argument);

// The program and its arguments as one line for a shell, joined by single blanks.
std::string shown_command(std::span<const std::string> argv);

}  // namespace quenlor::cli::mcp_install
