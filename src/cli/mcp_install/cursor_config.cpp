/*
 * Builds the text of Cursor's MCP file. The file's old text, if there is any, is parsed, the
 * "quenlor" entry is set in its mcpServers object, and the result is pretty-printed. Paths and
 * writing are left to the caller.
 */
#include "cli/mcp_install/cursor_config.h"

#include <boost/json/object.hpp>

#include "json/parse.h"
#include "output/text.h"

namespace quenlor::cli::mcp_install {

std::filesystem::path cursor_config_path(std::string_view home) {
  return std::filesystem::path(home) / ".cursor" / "mcp.json";
}

std::expected<boost::json::value, CursorConfigProblem> cursor_config_with(
    const std::optional<std::string>& existing, std::string_view url) {
  // No file counts as an empty object, so the result is then {"mcpServers": {"quenlor": {...}}}.
  boost::json::value config = boost::json::object();
  if (existing) {
    auto parsed = json::parse(*existing);
    // Text that does not parse and JSON that parses to something other than an object both give
    // the same problem.
    if (!parsed || !parsed->is_object()) {
      return std::unexpected(CursorConfigProblem::not_an_object);
    }
    config = std::move(*parsed);
  }
  auto& object = config.as_object();
  // emplace appends, so a new mcpServers member comes after every key the file already had.
  if (!object.contains("mcpServers")) object.emplace("mcpServers", boost::json::object());
  auto& servers = object.at("mcpServers");
  if (!servers.is_object()) return std::unexpected(CursorConfigProblem::servers_not_an_object);

  boost::json::object entry;
  entry.emplace("url", url);
  // Assigning through operator[] to a key that exists keeps its position, and the whole old entry
  // is dropped, extra members included. A new key goes at the end.
  servers.as_object()["quenlor"] = std::move(entry);
  return config;
}

std::string cursor_config_text(const boost::json::value& config) { return text::pretty(config) + "\n"; }

}  // namespace quenlor::cli::mcp_install
