/*
 * Answers shell completion from the typed words. `complete` splits off the last word as the
 * partial, strips its double quotes and passes the rest to `candidates`. `candidates` reads those
 * words into a `Typed`, skipping global flags and their values, and then takes one source in a
 * fixed order: the values of the flag just typed, flag names when the partial starts with a dash,
 * the next command words while no command is recognised, or the command's first arguments.
 * `complete` keeps the candidates that begin with the partial. Every source is the command table,
 * the built-in registry or a fixed word list.
 */
#include "cli/help/complete.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "auth/profile.h"
#include "cli/command_line.h"
#include "cli/command_table.h"
#include "cli/help/completion_scripts.h"
#include "cli/mcp_install/mcp_clients.h"
#include "ops/registry.h"
#include "output/mode.h"

namespace quenlor::cli::help {
namespace {

// Whether the word is a global flag whose value is the next word.
bool takes_next_word(std::string_view word) {
  // Only a "--" word is looked up, by its name without the dashes; a single-dash word or an
  // unknown flag never takes the next word.
  const FlagSpec* flag = word.starts_with("--") ? global_flag(word.substr(2)) : nullptr;
  return flag != nullptr && flag->takes_value();
}

// Strips every leading and every trailing double quote but none inside, so "\"au\"" gives "au" and
// "\"\"" gives the empty word.
std::string_view without_quotes(std::string_view word) {
  while (word.starts_with('"')) word.remove_prefix(1);
  while (word.ends_with('"')) word.remove_suffix(1);
  return word;
}

// What the typed words say: the recognised command and its arguments, or the command words so
// far.
struct Typed {
  // The non-flag words read until a command was recognised, kept even when none is, so that the
  // next command word can be offered.
  std::vector<std::string_view> command_words;
  // Stays null until `command_words.add` returns a command for the words so far.
  const CommandSpec* command = nullptr;
  // Non-flag words after the command, such as the operation id after "op run".
  std::vector<std::string_view> args;
};

// A global flag that takes a value also drops the word after it, so {"--host", "x", "au"} reads
// only "au". Before a command is recognised, each word goes to the command words; after that, each
// goes to the arguments.
Typed read_typed(std::span<const std::string> typed) {
  Typed out;
  CommandWords command_words;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const std::string_view word = typed[i];
    if (word.starts_with("--")) {
      // If a value-taking flag is the last word, `i` passes the end and the loop stops.
      if (takes_next_word(word)) ++i;
      continue;
    }
    if (out.command) {
      out.args.push_back(word);
      continue;
    }
    out.command_words.push_back(word);
    out.command = command_words.add(word);
  }
  return out;
}

// Gives the operation whose flags and values apply: the one the command's action names, or for "op
// run" the one named by its first argument. Gives null when there is no command, no argument or no
// such operation in the registry.
ops::SharedOperation operation_of(const Typed& typed) {
  if (!typed.command) return nullptr;
  const auto& registry = ops::Registry::builtin();
  if (const std::string* id = typed.command->action.operation_id()) return registry.get(*id);
  if (typed.command->action.is(Builtin::op_run) && !typed.args.empty()) {
    return registry.get(typed.args.front());
  }
  return nullptr;
}

using Candidates = std::vector<std::string>;

// The values that follow a flag word, or none when the word takes none that are known.
std::optional<Candidates> flag_values(std::string_view flag, const ops::Operation* operation) {
  // Copies a fixed word list into owned strings, because candidates are returned by value.
  const auto listed = [](std::span<const std::string_view> words) {
    return Candidates(words.begin(), words.end());
  };
  // These three flags have fixed value lists, checked before any operation, so they apply with or
  // without a command.
  if (flag == "--store") return listed(StoreKind::words);
  if (flag == "--output") return listed(mode::format_words);
  if (flag == "--client") return listed(mcp_install::mcp_client_names);
  if (!flag.starts_with("--") || operation == nullptr) return std::nullopt;
  // The field is named by the flag without its dashes; the tests expect "--entityType",
  // "--entity-type" and "--entity_type" to find the same field.
  const ops::Param* param = field_param(*operation, flag.substr(2));
  // No such field, or a field with no allowed list, gives none, so `candidates` falls through to
  // its other rules.
  if (param == nullptr || param->allowed.empty()) return std::nullopt;
  return param->allowed;
}

// Order: global flags, then the command's own flags, then the operation's params, each written as
// "--name". Repeated names are not merged.
Candidates flag_names(const CommandSpec* command, const ops::Operation* operation) {
  Candidates out;
  for (const FlagSpec& flag : global_flags()) out.push_back("--" + std::string(flag.name));
  if (command) {
    for (const FlagSpec& flag : command->flags) out.push_back("--" + std::string(flag.name));
  }
  if (operation) {
    for (const auto& param : operation->params) out.push_back("--" + param.name);
  }
  return out;
}

// The next word of every command name that continues the command words, each once.
Candidates next_command_words(std::span<const std::string_view> words) {
  Candidates out;
  for (const CommandSpec& command : command_table()) {
    const std::vector<std::string>& parts = command.words;
    // The size check leaves out names equal to or shorter than the typed words and keeps
    // `parts[words.size()]` in range.
    if (parts.size() <= words.size() || !std::equal(words.begin(), words.end(), parts.begin())) {
      continue;
    }
    const std::string next(parts[words.size()]);
    if (std::ranges::find(out, next) == out.end()) out.push_back(next);
  }
  return out;
}

// Only help, op describe, op run, schema and completions have known first arguments; any other
// action gives none.
Candidates first_arguments(const CommandSpec& command) {
  const auto& action = command.action;
  if (action.is(Builtin::help)) {
    const auto words = first_words();
    return Candidates(words.begin(), words.end());
  }
  if (action.is(Builtin::op_describe) || action.is(Builtin::op_run) || action.is(Builtin::schema)) {
    const auto& ids = ops::Registry::builtin().ids();
    return Candidates(ids.begin(), ids.end());
  }
  if (action.is(Builtin::completions)) {
    return Candidates(std::begin(completion_shells), std::end(completion_shells));
  }
  return {};
}

// The flag-value rule is tried first, so {"--output", "-"} filters the format words by "-" and
// offers none, rather than listing flag names. A command that already has an argument is offered
// nothing, e.g. after "completions bash".
Candidates candidates(std::span<const std::string> typed_words, std::string_view partial) {
  const Typed typed = read_typed(typed_words);
  const auto operation = operation_of(typed);
  if (!typed_words.empty()) {
    if (auto values = flag_values(typed_words.back(), operation.get())) return *values;
  }
  if (partial.starts_with('-')) return flag_names(typed.command, operation.get());
  if (!typed.command) return next_command_words(typed.command_words);
  if (typed.args.empty()) return first_arguments(*typed.command);
  return {};
}

}  // namespace

std::string complete(std::span<const std::string> words) {
  // With no words at all, the partial and the context are both empty, so every first command word
  // is offered.
  const std::string_view partial = words.empty() ? std::string_view() : without_quotes(words.back());
  const auto typed = words.empty() ? words : words.first(words.size() - 1);
  std::string answer;
  for (const auto& candidate : candidates(typed, partial)) {
    // The match is a case-sensitive prefix test on the partial, after its quotes were removed.
    if (!candidate.starts_with(partial)) continue;
    answer += candidate;
    answer += '\n';
  }
  // An answer with no candidates is a single newline, which the zsh script's unquoted expansion
  // turns into no word at all.
  return answer.empty() ? "\n" : answer;
}

}  // namespace quenlor::cli::help
