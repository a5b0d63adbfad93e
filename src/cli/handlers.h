#pragma once
// The command handlers the dispatcher routes to.
//
// Every handler that is not the dispatcher's own is reached through one table, `handlers()`
// (handler_table.cpp): a handler built later is added there, and nothing else changes. An entry
// that is still empty makes its command fail with "`quenlor {}` is not available in this build."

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
using HelpHandler = platform::Task<CommandResult> (*)(Invocation& invocation,
                                                      std::vector<std::string> words);

// The failure for words that name no command.
using UnknownCommandHandler = Failure (*)(std::span<const std::string> words);

// The built-in operation with this id, or its NOT_FOUND failure.
using OperationFinder = std::expected<ops::SharedOperation, Failure> (*)(std::string_view id);

// Runs an operation: `positional_fields` names the fields that the positional `words` fill, in
// order (a shortcut command's arguments; none for `op run`).
using OperationRunner = platform::Task<CommandResult> (*)(
    Invocation& invocation, std::vector<std::string> positional_fields,
    std::vector<std::string> words, ops::SharedOperation operation);

struct CommandHandlers {
  HelpHandler help = nullptr;
  UnknownCommandHandler unknown_command = nullptr;
  OperationFinder find_operation = nullptr;
  OperationRunner run_operation = nullptr;
  // By built-in command number. The entries of help, version and op run are not used: those
  // commands go through the members above and the dispatcher.
  std::array<Handler, builtin_count> builtin{};
};

const CommandHandlers& handlers();

// The failure of a command whose handler this build lacks.
Failure not_available(std::string_view command);

}  // namespace quenlor::cli
