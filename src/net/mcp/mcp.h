#pragma once
// The MCP road: an agent's calls to the service's MCP endpoint (the host and /api/mcp), through
// the transport. Every operation runs through the catalog tools; a result held behind a resource
// link is read with resources/read; a call refused for a stale catalog revision learns the live
// entry once and is made again when the entry is newer. The road also has the agent-only calls:
// the policy check of a dry run, live catalog search, and one pass of waiting on an approval.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "net/mcp/catalog_tools.h"
#include "net/request.h"
#include "net/transport.h"
#include "ops/catalog.h"
#include "ops/operation.h"
#include "failures/failure.h"
#include "platform/runtime_task.h"

namespace quenlor::net::mcp {

// One JSON-RPC exchange: `method` with `params` (given the client's "_meta" block) under the
// transport's next message id, POSTed to the credential's resource through the send loop. The
// result, or the failure of the send or of the answer; a server failure of a call that is not
// `safe` says the request may have run.
platform::Task<std::expected<boost::json::value, Failure>> request(Transport& transport, std::string method,
                                                                   boost::json::object params, bool safe);

// A tools/call of a catalog tool; the tool result.
platform::Task<std::expected<boost::json::value, Failure>> call_tool(Transport& transport, std::string tool,
                                                                     CatalogToolArgs arguments, bool safe);

// A resources/read of a result link; the linked JSON value (the text of its first content).
platform::Task<std::expected<boost::json::value, Failure>> read_resource(Transport& transport, std::string uri);

// The tool result with its result link read: when its structured content is a link ("kind"
// "resource"), the result {"structuredContent": {"kind": "inline", "value": the linked value}}.
// An error result is never followed: it stays the error it is, whatever its content links to.
platform::Task<std::expected<boost::json::value, Failure>> follow_link(Transport& transport,
                                                                       boost::json::value tool_result);

// The MCP branch of `Executor::execute`: runs `operation` with the request's input through the
// read tool (reads) or the write tool (everything else) and reads the result. Returns the outcome
// with the key and the operation the call finally ran with, which is a fresher live entry of
// `catalog` when a stale revision was refreshed.
platform::Task<std::expected<Executed, Failure>> execute(Transport& transport, ops::Catalog& catalog,
                                                         ops::SharedOperation operation, const Request& request,
                                                         std::optional<std::string> key);

// A fresher operation than `operation` from the live agent catalog, searched by its id and then
// by its summary and learned into `catalog`; nothing when no entry is found, the entry can't be
// learned, or its revision is the one already known.
platform::Task<ops::SharedOperation> find_live(Transport& transport, ops::Catalog& catalog,
                                               const ops::Operation& operation);

// The entries of the service's live agent catalog that match `query`, at most `limit` (and never
// more than 50). Agent sign-ins only.
platform::Task<std::expected<std::vector<boost::json::value>, Failure>> search(Transport& transport,
                                                                               std::string_view query,
                                                                               std::uint64_t limit);

// The service's policy answer for a dry run of `operation_id` with `input` (the structured
// content of the preview tool's result, or null without one). Agent sign-ins only; the
// operation must be in the agent catalog.
platform::Task<std::expected<boost::json::value, Failure>> preview(Transport& transport,
                                                                   const ops::Catalog& catalog,
                                                                   std::string_view operation_id,
                                                                   const boost::json::object& input);

// One pass of an agent's wait on the approval `approval_id` of a call of `operation_id` at
// `revision`: the service may hold the call up to `hold_seconds`. The operation must be in the
// agent catalog.
platform::Task<std::expected<WaitStep, Failure>> wait(Transport& transport, const ops::Catalog& catalog,
                                                      std::string_view operation_id, std::uint32_t revision,
                                                      std::string_view approval_id, std::uint32_t hold_seconds);

}  // namespace quenlor::net::mcp
