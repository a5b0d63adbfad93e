#pragma once
// The help texts for people: the top-level help, the help of a command group and the help of
// one command, with the usage line they share. Built from the command table and the built-in
// catalog alone.

#include <span>
#include <string>
#include <string_view>

#include "cli/command_table.h"
#include "ops/operation.h"

namespace quenlor::cli::help {

// The program's description, the first line of its help and of the help contract.
inline constexpr std::string_view description =
    "Quenlor from the terminal: clients, work, requests, billing and agent approvals for "
    "accounting firms. Every command runs the same operations as the Quenlor app, API and MCP, "
    "under the same permissions and approvals.";

inline constexpr std::string_view program_usage = "quenlor <command> [args] [--flags]";

// The usage line of a command, without "Usage: ": "quenlor auth login [flags]".
std::string usage(const CommandSpec& command);

// The help of one command: summary, usage, the operation and its fields for a shortcut command
// whose operation the built-in catalog has, the command's flags and the reminder of the global
// flags.
std::string command_text(const CommandSpec& command);
// The same with the operation given (none: no operation block).
std::string command_text(const CommandSpec& command, const ops::Operation* operation);

// The help of the commands that start with `word`.
std::string group_text(std::string_view word, const CommandTable& table = command_table());

// The top-level help: description, usage, the commands by group, and where to go next.
std::string top_level_text(const CommandTable& table = command_table());

}  // namespace quenlor::cli::help
