/*
 * Runs `op search`: joins the positional words into one query and parses `--limit`, then collects
 * entries from either the live catalog over the executor's transport or the built-in registry.
 * Both paths fill one JSON array, which is wrapped as {"data": [...]} and handed to emit_result as
 * a list payload. In table format a hint goes to standard error after the list is printed, and
 * only when at least one entry was found.
 */
#include "cli/help/op_search.h"

#include <fmt/format.h>

#include "base/number_text.h"
#include "cli/help/describe.h"
#include "cli/open.h"
#include "cli/writers.h"
#include "net/mcp/mcp.h"
#include "ops/registry.h"
#include "unicode/white_space.h"

namespace quenlor::cli::help {

namespace {

// The live catalog answers at most this many entries.
constexpr std::uint64_t live_limit = 50;

// With no "limit" flag the limit is 10. A value that base::whole_number rejects, such as "-5",
// "5.0", " 5" or an empty `--limit=`, is INVALID_INPUT. The tests show "+2" is accepted.
std::expected<std::uint64_t, Failure> search_limit(const Invocation& invocation) {
  const auto text = flag_value(invocation.line.flags, "limit");
  if (!text) return 10;
  if (auto number = base::whole_number(*text)) return *number;
  return std::unexpected(Failure("INVALID_INPUT", "--limit is a whole number."));
}

}  // namespace

platform::Task<CommandResult> op_search(Invocation& invocation) {
  // Words are joined with single blanks, so `op search list clients` queries "list clients".
  const std::string query = fmt::format("{}", fmt::join(invocation.line.positionals, " "));
  // A query of blanks only counts as no words, the same as an empty one. This check runs before
  // the limit is parsed, so missing words are reported first.
  if (unicode::trim(query).empty()) {
    co_return std::unexpected(Failure::missing_inputs("op search", {"words"}));
  }
  const auto limit = search_limit(invocation);
  if (!limit) co_return std::unexpected(limit.error());

  boost::json::array entries;
  if (flag_set(invocation.line.flags, "live")) {
    auto executor = open_executor(invocation);
    if (!executor) co_return std::unexpected(std::move(executor.error()));
    // The live request never asks for more than live_limit entries, however large `--limit` is.
    auto found = co_await net::mcp::search((*executor)->transport(), query, std::min(*limit, live_limit));
    if (!found) co_return std::unexpected(std::move(found.error()));
    // Live entries are kept exactly as the service sent them, with no reshaping into
    // operation_json.
    for (auto& entry : *found) entries.push_back(std::move(entry));
  } else {
    // Clamping to SIZE_MAX keeps the cast from truncating a huge `--limit` where size_t is
    // narrower than 64 bits. A limit of 0 yields an empty list.
    const std::size_t most = static_cast<std::size_t>(std::min<std::uint64_t>(*limit, SIZE_MAX));
    for (const auto& operation : ops::Registry::builtin().search(query, most)) {
      // Passing false gives the brief form without "fields", as the tests check.
      entries.push_back(operation_json(*operation, false));
    }
  }

  // Read before `entries` is moved into the list, because a moved-from array can no longer be
  // asked.
  const bool found_any = !entries.empty();
  boost::json::object list;
  list["data"] = std::move(entries);
  const boost::json::value value(std::move(list));
  if (auto printed = emit_result(invocation.output, Payload::list(value)); !printed) {
    co_return std::unexpected(std::move(printed.error()));
  }
  // The hint is only for people reading a table; JSON output and empty results leave standard
  // error untouched.
  if (invocation.output.mode.format == Format::table && found_any) {
    print_stderr("See an operation's fields with `quenlor op describe <operationId>`.\n");
  }
  co_return ExitKind::ok;
}

}  // namespace quenlor::cli::help
