/*
 * Waits for a decision on an approval request, in one of two ways chosen by the session's channel.
 * On a REST session it GETs the request until the request is gone, which it reports as no longer
 * waiting, or until the deadline passes. On any other channel it calls the MCP wait with an
 * operation id and revision, taken from flags or from the record under "pending" in the settings,
 * and sleeps between pending answers for the service's retry_after. A decision or an end removes
 * that record. Reaching the deadline while still pending prints a pending result and exits with
 * pending_approval. wait checks the id and --timeout and opens an executor before wait_with picks
 * the path.
 */
#include "cli/approvals/wait.h"

#include <algorithm>
#include <variant>

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "base/ascii.h"
#include "base/number_text.h"
#include "cli/approvals/approval_id.h"
#include "cli/input_reads.h"
#include "cli/help/finished.h"
#include "cli/open.h"
#include "cli/writers.h"
#include "json/access.h"
#include "net/mcp/mcp.h"
#include "net/rest/rest.h"
#include "output/pending.h"

namespace quenlor::cli::approvals {

namespace {

using Clock = std::chrono::steady_clock;

// The longest time-out kept: far beyond any wait, and far inside what the clock can add.
constexpr std::uint64_t longest_timeout_seconds = std::uint64_t{1} << 32;

// Returned on the person path when the deadline passes while the request still exists.
Failure still_waiting(std::string_view id) {
  return Failure("APPROVAL_PENDING", fmt::format("{} is still waiting for a decision.", id));
}

// The whole seconds from now to the deadline; 0 once it has passed.
std::uint64_t seconds_left(const platform::Clock& clock, Clock::time_point deadline) {
  // A passed deadline gives 0 rather than a wrapped-around count.
  const auto now = clock.steady_now();
  if (now >= deadline) return 0;
  // The cast truncates, so 2.9 s left counts as 2.
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(deadline - now).count());
}

platform::Task<CommandResult> person_wait(Invocation& invocation, net::Executor& executor, std::string_view id,
                                          Clock::time_point deadline) {
  const std::string path = request_path(id);
  while (true) {
    auto answer = co_await net::rest::call_path(executor.transport(), "GET", path, {}, {}, std::nullopt);
    if (!answer) {
      // Only not_found means the request has left the waiting list. Any other failure ends the
      // wait with that failure unchanged.
      if (answer.error().kind != ExitKind::not_found) co_return std::unexpected(std::move(answer.error()));
      std::expected<void, Failure> printed;
      // Table form prints a sentence; every other form emits a record with status "decided", which
      // is also what a lapsed request gets.
      if (invocation.output.mode.format == Format::table) {
        printed = print_stdout(invocation.output,
                               fmt::format("{} is no longer waiting: it was decided or it lapsed.\n", id));
      } else {
        boost::json::object record;
        record["id"] = id;
        record["status"] = "decided";
        const boost::json::value value(std::move(record));
        printed = emit_result(invocation.output, Payload::record(value));
      }
      co_return help::finished(std::move(printed));
    }
    // Still there: still waiting, whatever the answer holds.
    if (executor.transport().clock().steady_now() >= deadline) co_return std::unexpected(still_waiting(id));
    co_await executor.transport().sleeper().sleep(person_poll_interval);
  }
}

// The record `op run` kept for the approval: an object, or none.
const boost::json::object* pending_record(const Settings& settings, std::string_view id) {
  // If "pending" or the entry for this id is not an object, the request is treated as having no
  // record.
  const auto* pending = settings.doc.if_contains("pending");
  if (pending == nullptr || !pending->is_object()) return nullptr;
  const auto* record = pending->as_object().if_contains(id);
  return record != nullptr && record->is_object() ? &record->as_object() : nullptr;
}

std::optional<std::string> record_text(const boost::json::object* record, std::string_view key) {
  if (record == nullptr) return std::nullopt;
  const auto* value = record->if_contains(key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string(value->as_string());
}

// Forgets the record of a request that was decided or has ended; config.json is saved either way.
// A save that fails only warns: a record left behind costs the next wait one more question.
std::expected<void, Failure> forget_record(Invocation& invocation, std::string_view id) {
  // stable_erase keeps the remaining records in their order. An id with no record still saves the
  // settings unchanged.
  return save_settings(invocation, [id = std::string(id)](Settings& settings) {
    boost::json::object& pending = settings.object_mut("pending");
    if (const auto it = pending.find(id); it != pending.end()) pending.stable_erase(it);
  });
}

Failure ended_failure(const net::mcp::WaitStep::Ended& ended) {
  // A declined request keeps the service's message when one is given and falls back to the default
  // otherwise.
  if (ended.reason == "approval_declined") {
    return Failure("APPROVAL_DECLINED", ended.message.value_or("The person declined it. Nothing changed."));
  }
  // Any other end is a lapse, classified as an expired request but named by the service's word.
  Failure failure("APPROVAL_EXPIRED",
                  ended.message.value_or("The request lapsed. Nothing changed; start the action again."));
  // The code becomes the reason upper-cased, so "approval_expired" gives APPROVAL_EXPIRED, while
  // the rest of the failure stays as built for APPROVAL_EXPIRED.
  failure.code = base::ascii_upper(ended.reason);
  return failure;
}

platform::Task<CommandResult> agent_wait(Invocation& invocation, net::Executor& executor, std::string_view id,
                                         std::uint64_t timeout_seconds, Clock::time_point deadline) {
  const boost::json::object* record = pending_record(invocation.settings, id);
  const auto& flags = invocation.line.flags;

  std::string operation_id;
  // --operation wins over the kept record. With neither there is nothing to call, so the wait
  // fails as MISSING_INPUT before any request.
  if (const auto given = flag_value(flags, "operation")) {
    operation_id = *given;
  } else if (auto kept = record_text(record, "operationId")) {
    operation_id = std::move(*kept);
  } else {
    co_return std::unexpected(
        Failure("MISSING_INPUT", fmt::format("This computer didn't start {}. Add --operation <operation_id> (and "
                                             "--revision) from its exit-7 result.",
                                             id)));
  }

  std::optional<std::uint32_t> revision;
  if (const auto given = flag_value(flags, "revision")) {
    // A bad --revision ends the wait with the failure returned by revision_failure.
    auto number = revision_failure(*given);
    if (!number) co_return std::unexpected(std::move(number.error()));
    revision = *number;
  } else if (const auto* kept = record != nullptr ? record->if_contains("revision") : nullptr) {
    // A revision beyond 32 bits is never written by this program; it counts as none.
    if (const auto number = json::non_negative_integer(*kept); number && *number <= UINT32_MAX) {
      revision = static_cast<std::uint32_t>(*number);
    }
  }
  // If there is still no revision, agent_revision takes it from the catalog's agent part of the
  // operation.
  revision = agent_revision(revision, executor, operation_id);

  // The notice states the uncapped --timeout, while the deadline was built from the capped value.
  print_notice(invocation.output.mode.format,
               fmt::format("Waiting for a person to decide in Quenlor (up to {} s). Ctrl-C stops "
                           "waiting; the request stays open.",
                           timeout_seconds));
  while (true) {
    // Each call holds no longer than longest_hold_seconds and never past the deadline. With 25 s
    // left and a larger limit, the hold is 25 s; once the deadline has passed, it is 0.
    const auto hold = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(longest_hold_seconds, seconds_left(executor.transport().clock(), deadline)));
    // Without a revision the operation is not in the agent catalog, and the call fails before
    // anything is sent.
    auto step = co_await net::mcp::wait(executor.transport(), executor.catalog(), operation_id,
                                        revision.value_or(0), id, hold);
    // A failed call ends the wait without touching the record, so a later wait can still find it.
    if (!step) co_return std::unexpected(std::move(step.error()));

    if (auto* decided = std::get_if<net::mcp::WaitStep::Decided>(&step->state)) {
      // The record is forgotten before the result is emitted; if the save fails, the wait ends
      // with that failure instead.
      if (auto forgot = forget_record(invocation, id); !forgot)
        co_return std::unexpected(std::move(forgot.error()));
      co_return help::finished(emit_result(invocation.output, Payload::record(decided->value)));
    }
    if (auto* ended = std::get_if<net::mcp::WaitStep::Ended>(&step->state)) {
      if (auto forgot = forget_record(invocation, id); !forgot)
        co_return std::unexpected(std::move(forgot.error()));
      co_return std::unexpected(ended_failure(*ended));
    }
    // The state is neither Decided nor Ended here, so std::get reads the Pending case.
    const auto& pending = std::get<net::mcp::WaitStep::Pending>(step->state);
    const auto now = executor.transport().clock().steady_now();
    if (now >= deadline) {
      // The settings are read again for the approve address and the expiry that op run may have
      // kept.
      const boost::json::object* kept = pending_record(invocation.settings, id);
      PendingApproval approval;
      approval.status = "pending_approval";
      approval.approval_id = std::string(id);
      approval.operation_id = operation_id;
      approval.fresh_sign_in = false;
      approval.approve_url = record_text(kept, "approveUrl");
      approval.expires_at = record_text(kept, "expiresAt");
      if (auto printed = emit_result(invocation.output, Payload::pending(approval)); !printed) {
        co_return std::unexpected(std::move(printed.error()));
      }
      // The record is left in place, so a later wait picks up the same operation and revision.
      co_return ExitKind::pending_approval;
    }
    // The sleep is the service's retry_after, cut to the time left: with retry_after 5 and 3 s
    // left it sleeps 3 s, and the next call holds for 0 s.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    co_await executor.transport().sleeper().sleep(
        std::min<std::chrono::milliseconds>(std::chrono::seconds(pending.retry_after), left));
  }
}

}  // namespace

platform::Task<CommandResult> wait_handler(Invocation& invocation) {
  // The dispatcher has made sure there is a first word.
  return wait(invocation, invocation.line.positionals.front());
}

platform::Task<CommandResult> wait(Invocation& invocation, std::string approval_id) {
  // The id is checked before the timeout and before any executor opens, so a bad id fails without
  // touching the sign-in or the network.
  if (auto checked = check_id(approval_id); !checked) co_return std::unexpected(std::move(checked.error()));
  const auto timeout = wait_timeout(invocation);
  if (!timeout) co_return std::unexpected(std::move(timeout.error()));
  auto executor = open_executor(invocation);
  if (!executor) co_return std::unexpected(std::move(executor.error()));
  co_return co_await wait_with(invocation, **executor, approval_id, *timeout);
}

platform::Task<CommandResult> wait_with(Invocation& invocation, net::Executor& executor,
                                        std::string_view approval_id, std::uint64_t timeout_seconds) {
  // Capping at 2^32 s (about 136 years) keeps the addition to steady_now() from overflowing,
  // whatever --timeout says.
  const std::uint64_t kept = std::min(timeout_seconds, longest_timeout_seconds);
  const auto deadline = executor.transport().clock().steady_now() + std::chrono::seconds(kept);
  // Only the rest channel takes the person path; every other channel takes the agent path.
  if (executor.transport().session().channel() == Channel::rest) {
    co_return co_await person_wait(invocation, executor, approval_id, deadline);
  }
  // agent_wait also gets the uncapped seconds, but uses them only for its notice.
  co_return co_await agent_wait(invocation, executor, approval_id, timeout_seconds, deadline);
}

std::expected<std::uint64_t, Failure> wait_timeout(const Invocation& invocation) {
  const auto given = flag_value(invocation.line.flags, "timeout");
  // Without --timeout, the wait lasts default_wait_seconds.
  if (!given) return default_wait_seconds;
  // Text that base::whole_number can't read fails as INVALID_INPUT.
  const auto seconds = base::whole_number(*given);
  if (!seconds) {
    return std::unexpected(Failure("INVALID_INPUT", "--timeout is in whole seconds."));
  }
  return *seconds;
}

std::optional<std::uint32_t> agent_revision(std::optional<std::uint32_t> explicit_revision,
                                            const net::Executor& executor, std::string_view operation_id) {
  // An explicit revision is used as given. Otherwise the catalog's operation gives its agent
  // revision, or none when the operation is missing or has no agent part.
  if (explicit_revision) return explicit_revision;
  const auto operation = executor.catalog().get(operation_id);
  if (!operation || !operation->agent) return std::nullopt;
  return operation->agent->rev;
}

}  // namespace quenlor::cli::approvals
