#pragma once
// The command handlers the dispatcher routes to.
//
// The dispatcher reaches every handler that is not its own through a `CommandHandlers`: the
// program's is `handlers()`, and tests hand it stand-ins. The handlers of the built-in commands
// come from one switch over `Builtin` (`builtin_handler`, handler_table.cpp), so a built-in
// command added without a handler does not compile.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_table.h"
#include "cli/invocation.h"
#include "ops/operation.h"
#include "failures/failure.h"
#include "platform/runtime_task.h"

namespace quenlor::cli {

// What every handler returns: an exit kind (ok; pending_approval for a write that waits for a
// person) or a failure.
using CommandResult = std::expected<ExitKind, Failure>;

// A built-in command's handler; it reads its words and flags from the invocation.
using Handler = platform::Task<CommandResult> (*)(Invocation& invocation);

// Help for the given topic words (none: the top-level help).
using HelpHandler = platform::Task<CommandResult> (*)(Invocation& invocation, std::vector<std::string> words);

// The failure for words that name no command.
using UnknownCommandHandler = Failure (*)(std::span<const std::string> words);

// The built-in operation with this id, or its NOT_FOUND failure.
using OperationFinder = std::expected<ops::SharedOperation, Failure> (*)(std::string_view id);

// Runs an operation: `positional_fields` names the fields that the positional `words` fill, in
// order (a shortcut command's arguments; none for `op run`).
using OperationRunner = platform::Task<CommandResult> (*)(Invocation& invocation,
                                                          std::vector<std::string> positional_fields,
                                                          std::vector<std::string> words,
                                                          ops::SharedOperation operation);

// The handler of a built-in command; none for help, version and op run, which the dispatcher
// runs itself.
Handler builtin_handler(Builtin builtin);

// Every member is set: a set of stand-ins starts as a copy of `handlers()`.
struct CommandHandlers {
  HelpHandler help = nullptr;
  UnknownCommandHandler unknown_command = nullptr;
  OperationFinder find_operation = nullptr;
  OperationRunner run_operation = nullptr;
  Handler (*builtin)(Builtin builtin) = nullptr;  // as `builtin_handler`
};

// The program's own handlers.
const CommandHandlers& handlers();

}  // namespace quenlor::cli
