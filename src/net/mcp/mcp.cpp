// The MCP road's calls: one JSON-RPC exchange, the catalog tools and their result links, an
// operation run for an agent with the one refresh of a stale catalog entry, and the agent-only
// calls.

#include "net/mcp/mcp.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "json/access.h"
#include "json/parse.h"
#include "net/mcp/interpret.h"
#include "net/mcp/message.h"
#include "net/network_failure.h"
#include "net/replay.h"

namespace quenlor::net::mcp {
namespace {

// How the service words an operation its agent catalog doesn't have.
constexpr std::string_view catalog_lacks_it = "The requested catalog operation was not found";

// The agent revision of an operation; none without agent facts.
std::optional<std::uint32_t> agent_revision(const ops::Operation& operation) {
  // An operation without agent facts gives nullopt, so two such operations compare as equal
  // revisions in find_live.
  if (!operation.agent) return std::nullopt;
  return operation.agent->rev;
}

// The first entry of a search that describes the operation `id`.
const boost::json::value* entry_for(const std::vector<boost::json::value>& entries, std::string_view id) {
  // Entries are scanned in the order the search returned them. An entry without a string
  // "operationId" (such as a bare number) is skipped, not treated as a failure, so one malformed
  // entry can't stop a later one from matching.
  for (const auto& entry : entries) {
    const auto* entry_id = json::string_member(entry, "operationId");
    if (entry_id != nullptr && *entry_id == id) return &entry;
  }
  return nullptr;
}

// Used by both preview and wait, whether the id is missing from the catalog or is present without
// agent facts; the message repeats the id as the caller gave it.
Failure not_in_agent_catalog(std::string_view operation_id) {
  return Failure("UNKNOWN_COMMAND", fmt::format("{} is not in the agent catalog.", operation_id));
}

}  // namespace

platform::Task<std::expected<boost::json::value, Failure>> request(Transport& transport, std::string method,
                                                                   boost::json::object params, bool safe) {
  // The call name is read while `params` is still whole, because `params` is moved into the body
  // on the next lines.
  const std::string name = call_name(params);
  // The id and the body are fixed here: every attempt of the send loop repeats the same message.
  const std::uint64_t id = transport.take_message_id();
  std::string body = request_body(id, method, std::move(params));
  platform::HttpRequest message =
      attempt(transport.session().credential().resource(), method, name, std::move(body));

  // The send loop decides from `safe` whether it may repeat the fixed message; the tests show a
  // safe call retried after 503 and 429 answers, and an unsafe one sent once.
  auto answer = co_await transport.send(std::move(message), safe);
  // A send failure is returned as it came, without the may-have-run mark; only a received answer
  // reaches read_message.
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  // read_message matches the answer against this call's id, which also picks the right message out
  // of an event-stream answer.
  auto result = read_message(*answer, id);
  // Only an answer of status 500 or more on an unsafe call is marked. In the tests a 503 on a
  // keyless write becomes "...The request may have run, so check before trying again." and is not
  // retryable, while a 404 keeps its plain message.
  if (!result && answer->status >= 500 && !safe) mark_may_have_run(result.error());
  co_return result;
}

platform::Task<std::expected<boost::json::value, Failure>> call_tool(Transport& transport, std::string tool,
                                                                     CatalogToolArgs arguments, bool safe) {
  boost::json::object params;
  // The tool name goes under "name" and the arguments object under "arguments"; request then adds
  // the client's "_meta" block beside them.
  params.emplace("name", tool);
  params.emplace("arguments", std::move(arguments).object());
  co_return co_await request(transport, "tools/call", std::move(params), safe);
}

platform::Task<std::expected<boost::json::value, Failure>> read_resource(Transport& transport, std::string uri) {
  boost::json::object params;
  params.emplace("uri", uri);
  // A resource read is passed as safe, so the send loop may repeat it.
  auto result = co_await request(transport, "resources/read", std::move(params), true);
  if (!result) co_return result;

  const auto* contents = json::array_member(*result, "contents");
  // Only the first content is looked at. A missing or empty "contents", or a first content without
  // a string "text", all end in the same no-content error.
  const auto* text =
      contents != nullptr && !contents->empty() ? json::string_member(contents->front(), "text") : nullptr;
  if (text == nullptr) co_return std::unexpected(protocol_error("A Quenlor result link had no JSON content."));
  // The text must parse as a whole; a truncated text such as {"data": gives the invalid-JSON
  // error, not a partial value.
  auto linked = json::parse(*text);
  if (!linked) co_return std::unexpected(protocol_error("A Quenlor result link held invalid JSON."));
  co_return std::move(*linked);
}

platform::Task<std::expected<boost::json::value, Failure>> follow_link(Transport& transport,
                                                                       boost::json::value tool_result) {
  const CatalogResult structured(tool_result);
  // Anything other than a resource-form, non-error result comes back untouched. So an error whose
  // structured content points at a link stays that error, and the link is never read.
  if (structured.form() != CatalogResult::Form::resource || is_error(tool_result)) co_return tool_result;

  auto linked = co_await read_resource(transport, std::string(structured.resource_uri()));
  if (!linked) co_return std::unexpected(std::move(linked.error()));
  // The rebuilt result holds only "structuredContent", with "kind" "inline"; every other member of
  // the tool result is dropped, and interpret and wait_step read it like any inline result.
  boost::json::object inline_result;
  inline_result.emplace("kind", "inline");
  inline_result.emplace("value", std::move(*linked));
  boost::json::object replaced;
  replaced.emplace("structuredContent", std::move(inline_result));
  co_return boost::json::value(std::move(replaced));
}

platform::Task<std::expected<std::vector<boost::json::value>, Failure>> search(Transport& transport,
                                                                               std::string_view query,
                                                                               std::uint64_t limit) {
  // A person's sign-in is refused before anything is sent.
  if (transport.session().channel() == Channel::rest) {
    co_return std::unexpected(Failure("UNKNOWN_COMMAND", "Live catalog search is for agent sign-ins."));
  }
  // The search's arguments hold the limit to at most 50.
  CatalogToolArgs arguments = CatalogToolArgs::search(query, limit);
  auto result = co_await call_tool(transport, std::string(search_tool), std::move(arguments), true);
  if (!result) co_return std::unexpected(std::move(result.error()));
  // interpret is given an empty operation id here and is used only to turn the error result into
  // its Failure.
  if (is_error(*result)) co_return std::unexpected(std::move(interpret(*result, "").error()));

  std::vector<boost::json::value> entries;
  // When the result has no entries array (for example "entries":"none"), the search succeeds with
  // an empty list rather than failing.
  if (const auto* found = CatalogResult(*result).entries()) entries.assign(found->begin(), found->end());
  co_return entries;
}

platform::Task<ops::SharedOperation> find_live(Transport& transport, ops::Catalog& catalog,
                                               const ops::Operation& operation) {
  // The id is tried first, then the summary, each as a search of max_search_limit entries.
  const std::array<std::string, 2> queries{operation.id, operation.summary};
  for (const std::string& query : queries) {
    auto entries = co_await search(transport, query, max_search_limit);
    if (!entries) continue;  // a failed search leaves the other query to try
    // Only an entry whose operationId is exactly this operation's id counts; a summary search that
    // finds only other operations moves on.
    const boost::json::value* entry = entry_for(*entries, operation.id);
    if (entry == nullptr) continue;

    // The first entry found decides, whatever learning makes of it: only an operation at another
    // revision is worth a second call, and only one with agent facts can be called by an agent.
    auto learned = catalog.learn(*entry);
    // Example: refused at revision 3, a live entry at 3 gives nullptr, so execute returns the
    // stale failure without calling again; a learned entry at 4 is returned and used.
    if (!learned || !(*learned)->agent || agent_revision(**learned) == agent_revision(operation))
      co_return nullptr;
    co_return std::move(*learned);
  }
  // Neither query produced a matching entry, because both searches failed or neither found the id.
  co_return nullptr;
}

platform::Task<std::expected<Executed, Failure>> execute(Transport& transport, ops::Catalog& catalog,
                                                         ops::SharedOperation operation, const Request& request,
                                                         std::optional<std::string> key) {
  // An operation without agent facts is refused before anything is sent.
  if (!operation->agent) {
    co_return std::unexpected(Failure(
        "UNKNOWN_COMMAND",
        fmt::format(
            "{} is not in the agent catalog, so an agent can't run it. A person can, after `quenlor auth login`.",
            operation->id)));
  }
  // The tool and whether the call may be repeated stay the same for a call made again.
  const std::string tool(operation->class_ == ops::Class::read ? read_tool : write_tool);
  // safe_to_repeat takes the operation and whether a key is present; the tests show a keyed note
  // retried and a keyless pair sent once.
  const bool safe = safe_to_repeat(*operation, key.has_value());
  // This flag allows at most one refresh: if the refreshed call is also refused as stale, that
  // failure is returned.
  bool refreshed = false;

  for (;;) {
    // The arguments are rebuilt on each pass so that a refreshed operation's id and revision are
    // sent. A revision pinned in the request overrides the catalog's, and the same key goes with
    // the repeated call.
    CatalogToolArgs arguments =
        CatalogToolArgs::run(operation->id, request.revision.value_or(operation->agent->rev), request.input, key);
    auto result = co_await call_tool(transport, tool, std::move(arguments), safe);
    if (!result) co_return std::unexpected(std::move(result.error()));
    // The link is read before interpret, so a linked value, including a request for approval, is
    // judged like an inline one.
    result = co_await follow_link(transport, std::move(*result));
    if (!result) co_return std::unexpected(std::move(result.error()));

    auto outcome = interpret(*result, operation->id);
    // The operation returned is the one the last call ran with, which may be the refreshed entry.
    if (outcome) co_return Executed{std::move(*outcome), key, operation};

    Failure failure = std::move(outcome.error());
    // Only a NOT_FOUND that starts with catalog_lacks_it is reworded; a NOT_FOUND about the data
    // itself keeps its message. The code and the request id are kept either way.
    if (failure.code == "NOT_FOUND" && failure.message.starts_with(catalog_lacks_it)) {
      failure.message = fmt::format(
          "This Quenlor doesn't offer {} to agents (this CLI may be newer than it). Find what it offers with "
          "`quenlor op search --live \"<what you want to do>\"`.",
          operation->id);
    } else if (failure.code == "REVISION_STALE" && !request.revision && !refreshed) {
      refreshed = true;
      // When find_live returns nothing, control falls through and the stale failure is returned.
      if (auto fresher = co_await find_live(transport, catalog, *operation)) {
        operation = std::move(fresher);
        continue;
      }
    }
    co_return std::unexpected(std::move(failure));
  }
}

platform::Task<std::expected<boost::json::value, Failure>> preview(Transport& transport,
                                                                   const ops::Catalog& catalog,
                                                                   std::string_view operation_id,
                                                                   const boost::json::object& input) {
  // Checked before the catalog lookup, so a person's sign-in gets INVALID_INPUT even for an
  // operation outside the agent catalog.
  if (transport.session().channel() == Channel::rest) {
    co_return std::unexpected(
        Failure("INVALID_INPUT",
                "--dry-run asks the agent catalog's policy check, so it is for agent sign-ins. "
                "A person's own calls run with their own permissions."));
  }
  const ops::SharedOperation operation = catalog.get(operation_id);
  if (!operation || !operation->agent) co_return std::unexpected(not_in_agent_catalog(operation_id));

  // A preview always sends the catalog's agent revision; there is no pinned revision here.
  CatalogToolArgs arguments = CatalogToolArgs::preview(operation->id, operation->agent->rev, input);
  auto result = co_await call_tool(transport, std::string(preview_tool), std::move(arguments), true);
  if (!result) co_return std::unexpected(std::move(result.error()));
  // interpret gets the operation id here; in the tests a VALIDATION_FAILED result comes back with
  // the usage exit kind.
  if (is_error(*result)) co_return std::unexpected(std::move(interpret(*result, operation->id).error()));

  // The policy answer as the service gave it; a link is not followed here.
  const auto* structured = json::member(*result, "structuredContent");
  // A result without "structuredContent" gives JSON null.
  co_return structured != nullptr ? *structured : boost::json::value(nullptr);
}

platform::Task<std::expected<WaitStep, Failure>> wait(Transport& transport, const ops::Catalog& catalog,
                                                      std::string_view operation_id, std::uint32_t revision,
                                                      std::string_view approval_id, std::uint32_t hold_seconds) {
  // The catalog lookup only checks that the operation is in the agent catalog and picks the tool.
  // The revision sent is the caller's `revision` (11 in the test), not the catalog's.
  const ops::SharedOperation operation = catalog.get(operation_id);
  if (!operation || !operation->agent) co_return std::unexpected(not_in_agent_catalog(operation_id));

  // The tool is chosen as in execute: the read tool for reads, the write tool for everything else.
  const std::string_view tool = operation->class_ == ops::Class::read ? read_tool : write_tool;
  CatalogToolArgs arguments = CatalogToolArgs::wait(operation->id, revision, approval_id, hold_seconds);
  // A wait pass is sent as safe, so the send loop may repeat it.
  auto result = co_await call_tool(transport, std::string(tool), std::move(arguments), true);
  if (!result) co_return std::unexpected(std::move(result.error()));
  // A linked wait answer is read first, so wait_step sees the linked value inline.
  result = co_await follow_link(transport, std::move(*result));
  if (!result) co_return std::unexpected(std::move(result.error()));
  co_return wait_step(*result, operation->id);
}

}  // namespace quenlor::net::mcp
