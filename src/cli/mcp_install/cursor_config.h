#pragma once
// Cursor's MCP configuration, `~/.cursor/mcp.json`: one JSON object whose `mcpServers` member
// maps server names to their settings. Adding Quenlor sets its "quenlor" entry and keeps
// everything else of the file as it was, in its order.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

namespace quenlor::cli::mcp_install {

enum class CursorConfigProblem {
  not_an_object,          // the file is not valid JSON, or holds something but an object
  servers_not_an_object,  // its mcpServers member holds something but an object
};

// The largest file that is read: Cursor's file holds a few servers' settings, some KiB; the
// bound leaves room for a thousand times that and still keeps a huge file out of memory.
inline constexpr std::size_t cursor_config_limit = std::size_t{4} << 20;

// The file's path in a home folder.
std::filesystem::path cursor_config_path(std::string_view home);

// The configuration with "quenlor" set to {"url": url} in `mcpServers`: replaced in place when
// it was there, else added at the end (and `mcpServers` added at the end of the file's object
// when absent). A missing file (none) counts as an empty object.
std::expected<boost::json::value, CursorConfigProblem> cursor_config_with(
    const std::optional<std::string>& existing, std::string_view url);

// The file's text: pretty JSON with two-blank indentation and a final line break.
std::string cursor_config_text(const boost::json::value& config);

}  // namespace quenlor::cli::mcp_install
