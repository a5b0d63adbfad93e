#pragma once
// `op run <operationId>` and every shortcut command of the catalog: one operation carried from
// the command line to its result on standard output.
//
// In order: the input object (input.h); the refusal of a write that reaches clients or money
// when nobody can confirm it; the command's executor; a client's name turned into its id; the
// dry run; the confirmation; the request with its revision and idempotency key; the call (or
// every page under --all), repeated once after a step-up when a person must confirm it's them;
// a pending approval recorded; the result printed.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "cli/handlers.h"
#include "cli/invocation.h"
#include "ops/operation.h"
#include "failures/failure.h"
#include "platform/runtime_task.h"

namespace quenlor::cli::run {

// The handler: exit 0 for a value or a dry run, 7 for a pending approval, or a failure.
platform::Task<CommandResult> op_run(Invocation& invocation, std::vector<std::string> positional_fields,
                                     std::vector<std::string> words, ops::SharedOperation operation);

// A write (any class but read) whose agent facts rate it sensitive or high_risk. An operation
// without agent facts never is one.
bool risky_write(const ops::Operation& operation);

// The candidates of a client listing: each record's "id" and "name" when they are strings, else
// empty texts.
std::vector<Candidate> id_name_candidates(std::span<const boost::json::value> records);

// The next record from `from` on whose "name" equals `name` ignoring ASCII case (a record
// without a string name has the empty name); `from` moves past it. Null when none is left.
const boost::json::value* find_by_exact_name(std::span<const boost::json::value> records, std::string_view name,
                                             std::size_t& from);

// The question asked before a risky write: the summary, each input member on a line of its own,
// then "Go ahead?".
std::string confirmation_question(const ops::Operation& operation, const ops::Inputs& input);

// The line a person reads for a dry run's decision.
std::string dry_run_line(std::string_view operation_id, const boost::json::value& answer);

}  // namespace quenlor::cli::run
