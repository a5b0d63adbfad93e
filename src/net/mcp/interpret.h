#pragma once
// What a catalog tool's result comes to: the operation's value, a request for a person's
// approval, or the failure the service reported. The only place where the service's answers on
// the MCP road become the client's outcomes.

#include <expected>
#include <string_view>

#include <boost/json/value.hpp>

#include "net/request.h"
#include "failures/failure.h"

namespace quenlor::net::mcp {

// Whether a tool result marks an error: its "isError" is JSON true (nothing else counts).
bool is_error(const boost::json::value& tool_result);

// Reads one tool result of the call of `operation_id`:
// - an error result becomes the failure of its error text "[CODE] message Request ID: id.",
//   classified by the service's code table (an unknown code fails plainly, not retryable);
// - structured content that asks for approval ("status" confirmation_required or
//   fresh_sign_in_required) becomes a pending approval, or APPROVAL_UNAVAILABLE without an id;
// - any other structured content (the "value" of an inline result) is the call's value.
// Missing structured content and a result kind this client can't read are protocol errors.
std::expected<Outcome, Failure> interpret(const boost::json::value& tool_result, std::string_view operation_id);

}  // namespace quenlor::net::mcp
