#pragma once
// The dispatcher: runs one parsed command. In a fixed order it prints the version, prints help,
// reports an unknown command, or hands the invocation to the command's handler.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "cli/handlers.h"
#include "ops/operation.h"
#include "platform/files.h"

namespace quenlor::cli {

inline constexpr std::string_view program_name = "quenlor";

namespace main {

// Runs the command of `invocation` with the handlers of `table`. Dropping the task drops the
// running handler where it stands.
platform::Task<CommandResult> dispatch(Invocation& invocation, const CommandHandlers& table = handlers());

// Prints {"name": "quenlor", "version": V} as a record, or "quenlor V" for tables, V being
// base::program_version.
CommandResult version(Invocation& invocation);

}  // namespace main

// The operation a shortcut command is bound to; none for a built-in command or when the catalog
// lacks the id.
ops::SharedOperation alias_operation(const CommandSpec& command);

// The operation, or UNKNOWN_COMMAND "This command's operation is missing.".
std::expected<ops::SharedOperation, Failure> bound_operation(ops::SharedOperation operation);

}  // namespace quenlor::cli
