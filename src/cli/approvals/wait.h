#pragma once
// `approvals wait <approval_id>`: waits until a person has decided an approval request, then
// finishes. A person's (or a service's) sign-in polls the request until the service no longer
// finds it; an agent repeats the catalog call that became the request, naming the approval,
// until the service answers with the operation's result, a refusal, or nothing new before the
// time-out. The agent starts from the record `op run` kept under "pending" in config.json, and
// the record goes once the request is decided or has ended.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cli/handlers.h"
#include "cli/invocation.h"
#include "net/executor.h"

namespace quenlor::cli::approvals {

inline constexpr std::uint64_t default_wait_seconds = 300;
// A person's request is asked for again after this long.
inline constexpr std::chrono::seconds person_poll_interval{3};
// The longest an agent's call asks the service to hold it.
inline constexpr std::uint32_t longest_hold_seconds = 20;

// The handler: the first positional word is the approval id.
platform::Task<CommandResult> wait_handler(Invocation& invocation);

platform::Task<CommandResult> wait(Invocation& invocation, std::string approval_id);

// Both roads on an executor already open; the deadline is the time-out after now. For tests.
platform::Task<CommandResult> wait_with(Invocation& invocation, net::Executor& executor,
                                        std::string_view approval_id, std::uint64_t timeout_seconds);

// The --timeout value: 300 when absent, else whole seconds (an optional "+" and digits, at most
// 2^64 - 1); anything else INVALID_INPUT "--timeout is in whole seconds.".
std::expected<std::uint64_t, Failure> wait_timeout(const Invocation& invocation);

// The explicit revision, else the agent revision of the operation in the executor's catalog.
std::optional<std::uint32_t> agent_revision(std::optional<std::uint32_t> explicit_revision,
                                            const net::Executor& executor, std::string_view operation_id);

}  // namespace quenlor::cli::approvals
