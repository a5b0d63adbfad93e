#pragma once
// What a person sees of agents' requests and doings: `approvals list` (the requests waiting for
// their approval), `approvals get <approval_id>` (one request, with the exact input the agent
// will run) and `activity list [--cursor c]` (the activity feed, one page at a time). Each makes
// one GET for a person's or a service's sign-in; an agent's is refused before anything is sent.

#include <boost/json/value.hpp>

#include "cli/handlers.h"
#include "cli/invocation.h"
#include "platform/runtime_task.h"

namespace quenlor::cli::approvals {

inline constexpr std::string_view activity_path = "/agent-access/activity";

platform::Task<CommandResult> list(Invocation& invocation);
// The id is the first positional word (the dispatcher has made sure there is one).
platform::Task<CommandResult> get(Invocation& invocation);
platform::Task<CommandResult> activity(Invocation& invocation);

// The table row of one approval request: id, action, app, risk, check and expires.
boost::json::value request_row(const boost::json::value& request);

}  // namespace quenlor::cli::approvals
