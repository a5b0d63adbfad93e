#pragma once
// The parsed command line: the recognised command, the twelve global flags, the command's own
// flags as typed and the positional words; and the small readers of parsed flags that command
// handlers use.
//
// The parser checks only what it must to split the words. Whether a command exists, whether
// enough positional words were given and whether a field flag names a real field are decided
// later, by the dispatcher and by the handlers.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_table.h"
#include "failures/failure.h"

namespace quenlor::ops {
struct Operation;
struct Param;
}  // namespace quenlor::ops

namespace quenlor::cli {

// One flag as typed: its name without the leading "--" (never converted) and its value, if any.
struct ParsedFlag {
  std::string name;
  std::optional<std::string> value;

  friend bool operator==(const ParsedFlag&, const ParsedFlag&) = default;
};

// The global flags as parsed. A repeated flag keeps its last setting.
struct GlobalFlags {
  std::optional<std::string> output;    // --output, -o
  std::optional<std::string> fields;    // --fields
  std::optional<std::string> host;      // --host
  std::optional<std::string> profile;   // --profile
  std::optional<std::string> progress;  // --progress (only ever "json")
  bool json = false;                    // --json
  bool no_input = false;                // --no-input
  bool interactive = false;             // --interactive
  bool yes = false;                     // --yes, -y
  bool no_tui = false;                  // --no-tui
  bool help = false;                    // --help, -h
  bool version = false;                 // --version, -V

  friend bool operator==(const GlobalFlags&, const GlobalFlags&) = default;
};

struct CommandLine {
  // The words after the command's name; every positional word when no command was recognised.
  std::vector<std::string> positionals;
  std::vector<ParsedFlag> flags;  // every flag that is not a global one, in the order given
  GlobalFlags globals;
  const CommandSpec* command = nullptr;  // an entry of the process-wide command table, or null
};

namespace main {

// Splits the argument words (without the program's name) against the command table. Every
// failure is a usage failure: UNKNOWN_FLAG, MISSING_INPUT ("--x needs a value.") or
// INVALID_INPUT ("--progress takes json.").
std::expected<CommandLine, Failure> parse_command_line(std::span<const std::string> words);

}  // namespace main

// Moves `position` to the next word and returns it as the value of the flag `name`;
// MISSING_INPUT "--{name} needs a value." when there is none.
std::expected<std::string, Failure> next_value(std::span<const std::string> words, std::size_t& position,
                                               std::string_view name);

// Refuses a flag that a built-in command (other than `op run`) does not take: UNKNOWN_FLAG
// naming the command and listing its own flags. Nothing is checked without a command, for
// `op run` or for a shortcut command.
std::expected<void, Failure> check_command_flags(const CommandLine& line);

// Whether a flag of that name was given bare or with a value other than "false".
bool flag_set(std::span<const ParsedFlag> flags, std::string_view name);

// The value of the last flag of that name; none when there is none or it was given bare.
std::optional<std::string_view> flag_value(std::span<const ParsedFlag> flags, std::string_view name);

// The values of every "field" flag that carries one, in order.
std::vector<std::string_view> field_values(std::span<const ParsedFlag> flags);

// The operation-field form of a flag name: each run of '-' and '_' is dropped and the character
// after it upper-cased ("due-date" and "due_date" give "dueDate").
std::string camel_case(std::string_view name);

// The operation's field that a flag name stands for: the field of exactly that name, else of its
// `camel_case` form; null when there is none.
const ops::Param* field_param(const ops::Operation& operation, std::string_view name);

}  // namespace quenlor::cli
