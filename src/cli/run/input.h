#pragma once
// The first stage of running an operation: the command line becomes the input object of one
// call. `--args` gives the starting object, a shortcut command's words fill its declared
// fields, then `--field` pairs, the per-field flags, `--limit`, `--cursor` and `--if-version`
// are applied in command-line order, each text typed and checked against the operation's
// parameters. Required fields still missing are asked for on the terminal when prompts are
// allowed; otherwise the stage fails naming them all. Nothing is sent and no session is opened.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "cli/invocation.h"
#include "cli/standard_input.h"
#include "ops/operation.h"
#include "failures/failure.h"
#include "platform/runtime_task.h"

namespace quenlor::cli::run {

// The finished input object: `--args`, the words (`positional_fields` names the field each word
// fills, in order), the flags, and the missing fields asked for or refused.
platform::Task<std::expected<ops::Inputs, Failure>> operation_input(const Invocation& invocation,
                                                                    const ops::Operation& operation,
                                                                    std::span<const std::string> positional_fields,
                                                                    std::span<const std::string> words,
                                                                    LineReader& in = standard_input());

// The input object before the check for missing fields.
std::expected<ops::Inputs, Failure> given_input(const Invocation& invocation, const ops::Operation& operation,
                                                std::span<const std::string> positional_fields,
                                                std::span<const std::string> words,
                                                LineReader& in = standard_input());

// Asks for each missing required field when prompts are allowed, in parameter order; otherwise
// MISSING_INPUT naming them all, with the prompt hint.
platform::Task<std::expected<void, Failure>> fill_missing(const Invocation& invocation,
                                                          const ops::Operation& operation, ops::Inputs& input,
                                                          LineReader& in = standard_input());

// Sets the field `name` (exactly, else its camelCase form) from a typed text; UNKNOWN_FLAG when
// the operation has no such field.
std::expected<void, Failure> apply_field_flag(const ops::Operation& operation, ops::Inputs& input,
                                              std::string_view name, std::string_view text);

// Types a text for the field `name`. A `clientId` that doesn't check out but holds more than
// white space is kept as text: it stands for a client's name, resolved later.
std::expected<boost::json::value, Failure> coerce_field(const ops::Operation& operation, std::string_view name,
                                                        std::string_view text);

// INVALID_INPUT "--field takes name=value, not {pair}." with the pair quoted.
Failure bad_field_pair(std::string_view pair);

// INVALID_INPUT "{id} has no version check, so it takes no --if-version.".
Failure no_version_check(std::string_view operation_id);

// The parameter that `--if-version` sets: the first of expectedRevision, expectedUpdatedAt and
// expectedVersion that the operation has; null when it has none.
const ops::Param* version_check_param(const ops::Operation& operation);

}  // namespace quenlor::cli::run
