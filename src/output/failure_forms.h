#pragma once
// The two forms a failure is shown in: the JSON error object and the text for a person.

#include <string>

#include <boost/json/value.hpp>

#include "failures/failure.h"

namespace quenlor {

// The error object: {"error": {"code", "message", "exit_code", "retryable", ...}}.
boost::json::value failure_json(const Failure& failure);

// The text for a terminal: "error: " and the message, field problems, candidates, a hint and
// the request id; every line ends with LF and every outside value is sanitized.
std::string failure_text(const Failure& failure);

}  // namespace quenlor
