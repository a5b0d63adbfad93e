#pragma once
// The dispatcher: runs one parsed command. In a fixed order it prints the version, prints help,
// reports an unknown command, or hands the invocation to the command's handler. It also holds the
// small failure builders that several handlers share.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "cli/handlers.h"
#include "ops/operation.h"
#include "platform/files.h"

namespace quenlor::cli {

inline constexpr std::string_view program_name = "quenlor";
inline constexpr std::string_view program_version = "0.1.0";

namespace main {

// Runs the command of `invocation` with the handlers of `table`. Dropping the task drops the
// running handler where it stands.
platform::Task<CommandResult> dispatch(Invocation& invocation,
                                       const CommandHandlers& table = handlers());

// Prints {"name": "quenlor", "version": "0.1.0"} as a record, or "quenlor 0.1.0" for tables.
CommandResult version(Invocation& invocation);

}  // namespace main

// The operation a shortcut command is bound to; none for a built-in command or when the catalog
// lacks the id.
ops::SharedOperation alias_operation(const CommandSpec& command);

// The operation, or UNKNOWN_COMMAND "This command's operation is missing.".
std::expected<ops::SharedOperation, Failure> bound_operation(ops::SharedOperation operation);

// INVALID_INPUT "Couldn't read stdin: {}" for a failed read; a successful one passes through.
std::expected<std::string, Failure> stdin_read_failure(
    std::expected<std::string, platform::IoError> read);

// A whole number for --revision (an optional "+", digits, at most 4294967295), else
// INVALID_INPUT "--revision is a whole number.".
std::expected<std::uint32_t, Failure> revision_failure(std::string_view text);

// The kinds of input failure that handlers build from a message.
enum class InputFailure : std::uint8_t {
  missing = 2,    // MISSING_INPUT, usage
  invalid = 3,    // INVALID_INPUT, usage
  ambiguous = 4,  // AMBIGUOUS_REFERENCE, not_found
};
Failure failure_from_input_kind(InputFailure kind, std::string message);

// NOT_FOUND with the message, classified as the service's NOT_FOUND code.
Failure not_found_failure(std::string message);

}  // namespace quenlor::cli
