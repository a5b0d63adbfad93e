#pragma once
// What every approval command shares: the approval-request resource's paths, the check of an
// approval id, the rule that only a person's sign-in sees and decides requests, and the plain
// failures of a decision.

#include <expected>
#include <string>
#include <string_view>

#include "net/executor.h"
#include "failures/failure.h"

namespace quenlor::cli::approvals {

// The collection of the signed-in person's approval requests, below the REST base.
inline constexpr std::string_view requests_path = "/agent-access/me/approval-requests";

// "{requests_path}/{id}": one request.
std::string request_path(std::string_view id);

// The id unchanged when it is 1 to 64 characters of A-Z, a-z, 0-9, "-" and "_"; otherwise
// INVALID_INPUT "{id, quoted} isn't an approval id.".
std::expected<std::string_view, Failure> check_id(std::string_view id);

// APPROVAL_UNAVAILABLE (exit 5): an agent can't see or decide approval requests.
Failure agent_refused();

// Nothing for a person's or a service sign-in (the REST road); `agent_refused` for an agent's.
std::expected<void, Failure> require_person(const net::Executor& executor);

}  // namespace quenlor::cli::approvals
