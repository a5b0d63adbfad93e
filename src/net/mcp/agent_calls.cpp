// The executor's agent-only calls: the policy check of a dry run, live catalog search, and one
// pass of waiting on an approval.

#include <utility>

#include <fmt/format.h>

#include "json/access.h"
#include "net/executor.h"
#include "net/mcp/interpret.h"
#include "net/mcp/mcp.h"

namespace quenlor::net {
namespace {

// The failure for an id that is unknown or has no agent entry.
Failure not_in_agent_catalog(std::string_view operation_id) {
  return Failure("UNKNOWN_COMMAND", fmt::format("{} is not in the agent catalog.", operation_id));
}

}  // namespace

platform::Task<std::expected<boost::json::value, Failure>> Executor::preview(std::string_view operation_id,
                                                                             const boost::json::object& input) {
  // A REST session is refused before any lookup, so the message is the same whatever id was given.
  if (session().channel() == Channel::rest) {
    co_return std::unexpected(
        Failure("INVALID_INPUT",
                "--dry-run asks the agent catalog's policy check, so it is for agent sign-ins. "
                "A person's own calls run with their own permissions."));
  }
  const ops::SharedOperation operation = catalog().get(operation_id);
  // An operation without an agent entry counts as unknown here, as it does in wait.
  if (!operation || !operation->agent) co_return std::unexpected(not_in_agent_catalog(operation_id));

  // The preview arguments carry the catalog's own agent revision of the operation.
  mcp::CatalogToolArgs arguments = mcp::CatalogToolArgs::preview(operation->id, operation->agent->rev, input);
  auto result = co_await mcp::call_tool(*this, std::string(mcp::preview_tool), std::move(arguments), true);
  if (!result) co_return std::unexpected(std::move(result.error()));
  // A result marked as an error becomes the failure that mcp::interpret reports for it, named by
  // the catalog's id.
  if (mcp::is_error(*result)) co_return std::unexpected(std::move(mcp::interpret(*result, operation->id).error()));

  // The policy answer as the service gave it; a link is not followed here.
  const auto* structured = json::member(*result, "structuredContent");
  // A result without structuredContent gives JSON null rather than a failure.
  co_return structured != nullptr ? *structured : boost::json::value(nullptr);
}

// Passes straight through to mcp::search over this executor; unlike preview, no channel check is
// made first.
platform::Task<std::expected<std::vector<boost::json::value>, Failure>> Executor::search(std::string_view query,
                                                                                        std::uint64_t limit) {
  // The search's arguments hold the limit to at most 50.
  co_return co_await mcp::search(*this, std::string(query), limit);
}

platform::Task<std::expected<mcp::WaitStep, Failure>> Executor::wait(std::string_view operation_id,
                                                                     std::uint32_t revision,
                                                                     std::string_view approval_id,
                                                                     std::uint32_t hold_seconds) {
  const ops::SharedOperation operation = catalog().get(operation_id);
  if (!operation || !operation->agent) co_return std::unexpected(not_in_agent_catalog(operation_id));

  // Read operations wait through the read tool, and every other class goes through the write tool.
  const std::string_view tool = operation->class_ == ops::Class::read ? mcp::read_tool : mcp::write_tool;
  // Unlike preview, the revision comes from the caller, not from the catalog.
  mcp::CatalogToolArgs arguments = mcp::CatalogToolArgs::wait(operation->id, revision, approval_id, hold_seconds);
  auto result = co_await mcp::call_tool(*this, std::string(tool), std::move(arguments), true);
  if (!result) co_return std::unexpected(std::move(result.error()));
  // The result passes through mcp::follow_link before wait_step reads it; a failure from either
  // call ends the pass.
  result = co_await mcp::follow_link(*this, std::move(*result));
  if (!result) co_return std::unexpected(std::move(result.error()));
  co_return mcp::wait_step(*result, operation->id);
}

}  // namespace quenlor::net
