#pragma once
// The machine-readable help: the help contract of `help --json` (commands, global flags, exit
// codes, the output contract and the environment), the JSON of one command and of a command
// group, and `json_line`, the writer of every help and schema document.

#include <span>
#include <string>
#include <string_view>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "cli/command_table.h"

namespace quenlor::cli::help {

// One `FlagDescription` per flag, in the same order: "name" ("--" and the name), "description",
// and "value" and "repeatable" when they apply.
boost::json::array flags_json(std::span<const FlagSpec> flags);

// The `CommandHelp` of a command. The detailed form adds the fields of a shortcut command's
// operation.
boost::json::object command_json(const CommandSpec& command, bool detailed);

// {"name": word, "commands": [brief CommandHelp of each command of the group]}.
boost::json::object group_json(std::string_view word, const CommandTable& table = command_table());

// The whole contract, built afresh from fixed texts, the command table and the catalog.
boost::json::object help_contract(const CommandTable& table = command_table());

// A document as printed: indented with two blanks when `pretty`, else compact; the extra JSON
// escapes applied; one newline at the end.
std::string json_line(const boost::json::value& value, bool pretty);

}  // namespace quenlor::cli::help
