#pragma once
// `approvals approve` and `approvals decline`: a person decides agents' approval requests, one
// or more ids at a time, under their own sign-in. Approving may need the step-up ceremony; it
// runs at most once per command, and every later approval of the command carries its token.

#include <string>
#include <vector>

#include "cli/handlers.h"
#include "cli/invocation.h"
#include "net/executor.h"

namespace quenlor::cli::approvals {

// Decides each id in turn: approves when `approve`, else declines.
platform::Task<CommandResult> decide(Invocation& invocation, std::vector<std::string> ids, bool approve);

// The same on an executor already open; for tests.
platform::Task<CommandResult> decide_with(Invocation& invocation, net::Executor& executor,
                                          const std::vector<std::string>& ids, bool approve);

// The handlers of `approvals approve` and `approvals decline`: every positional word is an id.
platform::Task<CommandResult> approve(Invocation& invocation);
platform::Task<CommandResult> decline(Invocation& invocation);

}  // namespace quenlor::cli::approvals
