#pragma once
// The commands of help and description: `help` (and `--help`), `op describe`, `op list`,
// `schema` and `completions`. None of them reads the settings, a sign-in or the network.
//
// Each handler writes its one text or document through the run's writers and ends with exit
// kind ok, or returns the failure that ends the command.

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "cli/handlers.h"
#include "cli/invocation.h"
#include "failures/failure.h"
#include "platform/runtime_task.h"

namespace quenlor::cli::help {

using Result = CommandResult;

// Help for a topic (the words joined by single blanks): a command's help, the top-level help for
// no words, a group's help for a word that starts commands, else UNKNOWN_COMMAND. Text for
// table output, the JSON forms for every other format.
Result help(const Invocation& invocation, std::span<const std::string> words);

// `op describe <operation_id>`: the detailed description of an operation.
Result op_describe(const Invocation& invocation);

// `op list [--agents]`: the brief description of every built-in operation, in id order.
Result op_list(const Invocation& invocation);

// `schema [name]`: the list of names, the error or pending-approval schema, or an operation's
// input schema; always JSON.
Result schema(const Invocation& invocation);

// `completions <shell>`: the shell's completion script, byte for byte.
Result completions(const Invocation& invocation);

// The same as entries of the dispatcher's handler table: tasks that finish at once.
platform::Task<CommandResult> help_handler(Invocation& invocation, std::vector<std::string> words);
platform::Task<CommandResult> op_describe_handler(Invocation& invocation);
platform::Task<CommandResult> op_list_handler(Invocation& invocation);
platform::Task<CommandResult> schema_handler(Invocation& invocation);
platform::Task<CommandResult> completions_handler(Invocation& invocation);

}  // namespace quenlor::cli::help
