// Calls of the catalog tools and reads of their result links.

#include <utility>

#include "json/access.h"
#include "json/parse.h"
#include "net/executor.h"
#include "net/mcp/interpret.h"
#include "net/mcp/mcp.h"
#include "net/network_failure.h"

namespace quenlor::net::mcp {

// Sends a tools/call request whose params are {"name": tool, "arguments": the argument object}.
// `safe` goes to request unchanged, and the result or failure comes back exactly as request gives
// it.
platform::Task<std::expected<boost::json::value, Failure>> call_tool(Executor& executor, std::string tool,
                                                                     CatalogToolArgs arguments, bool safe) {
  boost::json::object params;
  params.emplace("name", tool);
  params.emplace("arguments", std::move(arguments).object());
  co_return co_await request(executor, "tools/call", std::move(params), safe);
}

// Reads a resource link with {"uri": uri} under resources/read, always passing true for `safe`. It
// returns the JSON held in the first content's text rather than the raw read result.
platform::Task<std::expected<boost::json::value, Failure>> read_resource(Executor& executor, std::string uri) {
  boost::json::object params;
  params.emplace("uri", uri);
  auto result = co_await request(executor, "resources/read", std::move(params), true);
  if (!result) co_return result;

  // Only the first element of contents is read. A missing or empty contents array, or a first
  // element without a string text, all end in the no-JSON-content failure.
  const auto* contents = json::array_member(*result, "contents");
  const auto* text = contents != nullptr && !contents->empty() ? json::string_member(contents->front(), "text") : nullptr;
  if (text == nullptr) co_return std::unexpected(protocol_error("A Quenlor result link had no JSON content."));
  auto linked = json::parse(*text);
  if (!linked) co_return std::unexpected(protocol_error("A Quenlor result link held invalid JSON."));
  co_return std::move(*linked);
}

platform::Task<std::expected<boost::json::value, Failure>> follow_link(Executor& executor,
                                                                       boost::json::value tool_result) {
  const CatalogResult structured(tool_result);
  // Results in any other form, and error results even in resource form, pass through untouched, so
  // only a successful link is followed.
  if (structured.form() != CatalogResult::Form::resource || is_error(tool_result)) co_return tool_result;

  auto linked = co_await read_resource(executor, std::string(structured.resource_uri()));
  if (!linked) co_return std::unexpected(std::move(linked.error()));
  // The whole result is replaced by {"structuredContent": {"kind": "inline", "value": linked}}, so
  // any other fields of the tool result are dropped.
  boost::json::object inline_result;
  inline_result.emplace("kind", "inline");
  inline_result.emplace("value", std::move(*linked));
  boost::json::object replaced;
  replaced.emplace("structuredContent", std::move(inline_result));
  co_return boost::json::value(std::move(replaced));
}

platform::Task<std::expected<std::vector<boost::json::value>, Failure>> search(Executor& executor, std::string query,
                                                                              std::uint64_t limit) {
  // On the REST channel the search fails at once, before any tool call is made.
  if (executor.session().channel() == Channel::rest) {
    co_return std::unexpected(Failure("UNKNOWN_COMMAND", "Live catalog search is for agent sign-ins."));
  }
  CatalogToolArgs arguments = CatalogToolArgs::search(query, limit);
  auto result = co_await call_tool(executor, std::string(search_tool), std::move(arguments), true);
  if (!result) co_return std::unexpected(std::move(result.error()));
  // A tool-level error is turned into its Failure by interpret, and only the error side of that is
  // used.
  if (is_error(*result)) co_return std::unexpected(std::move(interpret(*result, "").error()));

  std::vector<boost::json::value> entries;
  // A result without entries gives an empty list, not a failure.
  if (const auto* found = CatalogResult(*result).entries()) entries.assign(found->begin(), found->end());
  co_return entries;
}

}  // namespace quenlor::net::mcp
