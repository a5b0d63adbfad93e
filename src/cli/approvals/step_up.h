#pragma once
// The step-up ceremony: when the service answers a write with FRESH_SIGN_IN_REQUIRED, the person
// confirms in the browser that it is them, and the service hands out a step-up token that the
// caller sends with the refused request once more, in the Quenlor-Step-Up header.
//
// The ceremony asks the service for a step-up, shows the person its address and code (and opens
// the browser), then polls the step-up every 2 s until the person confirmed or refused it, it was
// spent, or 600 s passed. It never starts under --no-input or a truthy QUENLOR_NO_INPUT.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "cli/invocation.h"
#include "net/executor.h"
#include "net/request.h"
#include "failures/failure.h"
#include "platform/runtime_task.h"

namespace quenlor::cli {

namespace approvals {

inline constexpr std::chrono::seconds step_up_poll_interval{2};
inline constexpr std::chrono::seconds step_up_time_limit{600};

// The whole ceremony for the FRESH_SIGN_IN_REQUIRED failure `cause`, posting `body`; the token,
// or a failure. Its requests go through `executor` (its clock and sleeper time the polls).
platform::Task<std::expected<std::string, Failure>> step_up(Invocation& invocation, net::Executor& executor,
                                                            const Failure& cause, boost::json::object body);

}  // namespace approvals

// The extra request headers for a held step-up token: ("Quenlor-Step-Up", token), or none.
std::vector<net::NameValue> step_up_header(const std::optional<std::string>& token);

}  // namespace quenlor::cli
