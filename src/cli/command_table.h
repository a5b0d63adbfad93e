#pragma once
// The command table: every command the program knows (the built-in commands, then one per shortcut
// command of the built-in catalog), each with its words, summary, positional arguments, own flags
// and action; and beside it the twelve global flags that every command takes.
//
// The table is built once, the first time it is asked for, and never changes afterwards. The
// parser, the completion answer, the dispatcher and help all read it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quenlor::ops {
class Registry;
}

namespace quenlor::cli {

// The service origin used when neither --host, QUENLOR_HOST nor the settings name one.
inline constexpr std::string_view default_service_endpoint = "https://app.quenlor.com";

// One positional argument of a command.
struct ArgSpec {
  std::string name;
  bool required = false;
  bool rest = false;  // takes every remaining word

  friend bool operator==(const ArgSpec&, const ArgSpec&) = default;
};

// One flag. Flag records are fixed data of the program; the texts point at constants.
struct FlagSpec {
  std::string_view name;                  // without the leading "--"
  std::string_view help;                  // one line for help
  std::optional<std::string_view> value;  // placeholder such as "<n>": the flag takes a value
  bool repeatable = false;                // each occurrence adds a value

  bool takes_value() const { return value.has_value(); }
  friend bool operator==(const FlagSpec&, const FlagSpec&) = default;
};

// The built-in commands, numbered in table order.
enum class Builtin : std::uint8_t {
  help,
  version,
  auth_login,
  auth_status,
  auth_logout,
  op_list,
  op_search,
  op_describe,
  op_run,
  api,
  schema,
  approvals_list,
  approvals_get,
  approvals_approve,
  approvals_decline,
  approvals_wait,
  activity_list,
  completions,
  mcp_install,
};
inline constexpr std::size_t builtin_count = 19;

// What a command does: one of the built-in commands, or run the catalog operation that a
// shortcut command is bound to.
class CommandAction {
public:
  static CommandAction of(Builtin builtin) { return CommandAction(builtin); }
  static CommandAction run_operation(std::string operation_id) { return CommandAction(std::move(operation_id)); }

  // The built-in command, or none for a shortcut command.
  std::optional<Builtin> builtin() const {
    if (const auto* b = std::get_if<Builtin>(&action_)) return *b;
    return std::nullopt;
  }
  bool is(Builtin builtin) const { return this->builtin() == builtin; }
  // The operation id of a shortcut command, or null for a built-in command.
  const std::string* operation_id() const { return std::get_if<std::string>(&action_); }

  friend bool operator==(const CommandAction&, const CommandAction&) = default;

private:
  explicit CommandAction(Builtin builtin) : action_(builtin) {}
  explicit CommandAction(std::string operation_id) : action_(std::move(operation_id)) {}

  std::variant<Builtin, std::string> action_;
};

// One command of the table.
struct CommandSpec {
  std::string name;                  // its words joined by one blank: "auth login", "clients list"
  std::vector<std::string> words;    // the same words, one by one: "auth", "login"
  std::string summary;               // one line for help
  std::vector<ArgSpec> positionals;  // in order
  std::vector<FlagSpec> flags;       // its own flags (never the global ones), in order
  CommandAction action;

  // `name` is the words joined by one blank.
  CommandSpec(std::string name, std::string summary, std::vector<ArgSpec> positionals,
              std::span<const FlagSpec> flags, CommandAction action);

  // The flag of this command named exactly `name`, or null.
  const FlagSpec* flag(std::string_view name) const;
};

using CommandTable = std::vector<CommandSpec>;

// The twelve global flags, in their fixed order: json, output, fields, no-input, interactive,
// host, profile, yes, progress, no-tui, help, version.
std::span<const FlagSpec> global_flags();
// The global flag named exactly `name`, or null.
const FlagSpec* global_flag(std::string_view name);

// The process-wide table over the built-in catalog, built on the first call.
const CommandTable& command_table();

// The first command of the process-wide table named exactly `name`, or null.
const CommandSpec* find_command(std::string_view name);

// The command that positional words name, read one word at a time: after each word, the words so
// far joined by one blank are looked up with `find_command`. Every word counts, an empty one too:
// words that begin with an empty one give a text that begins with a blank, which names no
// command. The joined text grows in place, so each word costs its own length and one pass over
// the table, whatever number of words came before it.
class CommandWords {
public:
  // Adds the next word and returns the command the words so far name, or null.
  const CommandSpec* add(std::string_view word);

private:
  std::string text_;        // the words so far, joined by one blank
  bool has_words_ = false;  // the text alone can't tell, since a word may be empty
};

// A table over `registry`: the built-in commands, then a command per shortcut command of the
// catalog whose operation exists (the others are left out silently).
CommandTable build_command_table(const ops::Registry& registry);

// The distinct first words of all command names, in table order.
std::vector<std::string_view> first_words(const CommandTable& table = command_table());

// Every command whose first word is exactly `word`, in table order.
std::vector<const CommandSpec*> group_commands(std::string_view word, const CommandTable& table = command_table());

}  // namespace quenlor::cli
