// Running one operation for an agent, with the one refresh of a stale catalog entry.

#include <array>
#include <utility>

#include <fmt/format.h>

#include "json/access.h"
#include "net/executor.h"
#include "net/mcp/interpret.h"
#include "net/mcp/mcp.h"
#include "net/replay.h"

namespace quenlor::net::mcp {
namespace {

// How the service words an operation its agent catalog doesn't have.
constexpr std::string_view catalog_lacks_it = "The requested catalog operation was not found";

// The agent revision of an operation; none without agent facts.
std::optional<std::uint32_t> agent_revision(const ops::Operation& operation) {
  if (!operation.agent) return std::nullopt;
  return operation.agent->rev;
}

// The first entry of a search that describes the operation `id`.
const boost::json::value* entry_for(const std::vector<boost::json::value>& entries, std::string_view id) {
  for (const auto& entry : entries) {
    const auto* entry_id = json::string_member(entry, "operationId");
    if (entry_id != nullptr && *entry_id == id) return &entry;
  }
  return nullptr;
}

}  // namespace

platform::Task<ops::SharedOperation> find_live(Executor& executor, const ops::Operation& operation) {
  const std::array<std::string, 2> queries{operation.id, operation.summary};
  for (const std::string& query : queries) {
    auto entries = co_await search(executor, query, max_search_limit);
    if (!entries) continue;  // a failed search leaves the other query to try
    const boost::json::value* entry = entry_for(*entries, operation.id);
    if (entry == nullptr) continue;

    // The first entry found decides, whatever learning makes of it: only an operation at another
    // revision is worth a second call, and only one with agent facts can be called by an agent.
    auto learned = executor.catalog().learn(*entry);
    if (!learned || !(*learned)->agent || agent_revision(**learned) == agent_revision(operation)) co_return nullptr;
    co_return std::move(*learned);
  }
  co_return nullptr;
}

platform::Task<std::expected<Executed, Failure>> execute(Executor& executor, ops::SharedOperation operation,
                                                         const Request& request, std::optional<std::string> key) {
  if (!operation->agent) {
    co_return std::unexpected(
        Failure("UNKNOWN_COMMAND", fmt::format("{} is not in the agent catalog, so an agent can't run it. A "
                                               "person can, after `quenlor auth login`.",
                                               operation->id)));
  }
  // The tool and whether the call may be repeated stay the same for a call made again.
  const std::string tool(operation->class_ == ops::Class::read ? read_tool : write_tool);
  const bool safe = safe_to_repeat(*operation, key.has_value());
  bool refreshed = false;

  for (;;) {
    CatalogToolArgs arguments = CatalogToolArgs::run(
        operation->id, request.revision.value_or(operation->agent->rev), request.input, key);
    auto result = co_await call_tool(executor, tool, std::move(arguments), safe);
    if (!result) co_return std::unexpected(std::move(result.error()));
    result = co_await follow_link(executor, std::move(*result));
    if (!result) co_return std::unexpected(std::move(result.error()));

    auto outcome = interpret(*result, operation->id);
    if (outcome) co_return Executed{std::move(*outcome), key, operation};

    Failure failure = std::move(outcome.error());
    if (failure.code == "NOT_FOUND" && failure.message.starts_with(catalog_lacks_it)) {
      failure.message = fmt::format(
          "This Quenlor doesn't offer {} to agents (this CLI may be newer than it). Find what it offers with "
          "`quenlor op search --live \"<what you want to do>\"`.",
          operation->id);
    } else if (failure.code == "REVISION_STALE" && !request.revision && !refreshed) {
      refreshed = true;
      if (auto fresher = co_await find_live(executor, *operation)) {
        operation = std::move(fresher);
        continue;
      }
    }
    co_return std::unexpected(std::move(failure));
  }
}

}  // namespace quenlor::net::mcp
