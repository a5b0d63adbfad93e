// The answer to the completion scripts' `quenlor __complete {typed words} {partial word}`.

#include <algorithm>
#include <array>

#include "cli/command_line.h"
#include "cli/run.h"
#include "ops/registry.h"

namespace quenlor::cli::main {

namespace {

// Global flags whose next word is their value. `walk` skips that value, so a profile name is never
// taken for a command word.
constexpr std::array<std::string_view, 5> flags_with_values{"--host", "--output", "--fields",
                                                            "--profile", "--progress"};

struct Typed {
  std::vector<std::string_view> command_words;
  const CommandSpec* command = nullptr;
  std::vector<std::string_view> arguments;
};

// Example: "auth --profile x login" skips --profile and x, tries "auth" (no command), then "auth
// login" (found). Every later non-flag word becomes an argument.
Typed walk(std::span<const std::string> typed) {
  Typed t;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const std::string& word = typed[i];
    if (word.starts_with("--")) {
      // Stepping past the value is harmless when the flag is the last word, since the loop then
      // ends.
      if (std::ranges::find(flags_with_values, word) != flags_with_values.end()) ++i;
      continue;
    }
    if (t.command != nullptr) {
      t.arguments.push_back(word);
      continue;
    }
    t.command_words.push_back(word);
    // The command words so far, joined by one blank, are looked up again after each new word until
    // a command matches.
    std::string joined;
    for (std::string_view w : t.command_words) {
      if (!joined.empty()) joined += ' ';
      joined += w;
    }
    t.command = find_command(joined);
  }
  return t;
}

// For a shortcut, its bound operation. For op run, the operation named by its first argument.
// Either can be null when the id is unknown.
ops::SharedOperation known_operation(const Typed& t) {
  if (t.command == nullptr) return nullptr;
  if (const std::string* id = t.command->action.operation_id()) {
    return ops::Registry::builtin().get(*id);
  }
  if (t.command->action.is(Builtin::op_run) && !t.arguments.empty()) {
    return ops::Registry::builtin().get(t.arguments.front());
  }
  return nullptr;
}

// Values for the word just before the one being completed. The three listed flags give fixed
// lists. Any other flag gives the allowed values of the operation's parameter of that name, tried
// as written and then in camel_case.
std::vector<std::string> values_of_flag(std::string_view flag, const ops::Operation* operation) {
  if (flag == "--store") return {"keyring", "file", "ephemeral"};
  if (flag == "--output") return {"table", "json", "ndjson", "csv", "id"};
  if (flag == "--client") return {"claude-code", "codex", "cursor", "vscode"};
  if (!flag.starts_with("--") || operation == nullptr) return {};
  const std::string_view name = flag.substr(2);
  const ops::Param* param = operation->param(name);
  if (param == nullptr) param = operation->param(camel_case(name));
  if (param == nullptr) return {};
  return param->allowed;
}

std::vector<std::string> candidates(const Typed& t, std::span<const std::string> typed,
                                    std::string_view partial) {
  const ops::SharedOperation operation = known_operation(t);
  // After a flag that takes a value, only its values are offered, even when the partial word
  // starts with a dash.
  if (!typed.empty()) {
    auto values = values_of_flag(typed.back(), operation.get());
    if (!values.empty()) return values;
  }
  std::vector<std::string> out;
  // A dash asks for flags: the global ones, the command's own ones, and one per operation
  // parameter, since each field is also a flag.
  if (partial.starts_with('-')) {
    for (const FlagSpec& flag : global_flags()) out.push_back("--" + std::string(flag.name));
    if (t.command != nullptr) {
      for (const FlagSpec& flag : t.command->flags) out.push_back("--" + std::string(flag.name));
    }
    if (operation) {
      for (const ops::Param& param : operation->params) out.push_back("--" + param.name);
    }
    return out;
  }
  // No command matched yet: offer the distinct next words of every command whose words begin with
  // the typed ones. After "auth", that is login, status and logout.
  if (t.command == nullptr) {
    for (const CommandSpec& command : command_table()) {
      std::vector<std::string_view> words;
      for (std::string_view rest = command.name;;) {
        const std::size_t blank = rest.find(' ');
        words.push_back(rest.substr(0, blank));
        if (blank == std::string_view::npos) break;
        rest.remove_prefix(blank + 1);
      }
      // Commands with no word beyond what was typed offer nothing.
      if (words.size() <= t.command_words.size()) continue;
      if (!std::equal(t.command_words.begin(), t.command_words.end(), words.begin())) continue;
      const std::string next(words[t.command_words.size()]);
      if (std::ranges::find(out, next) == out.end()) out.push_back(next);
    }
    return out;
  }
  // Only the first positional is completed; later ones get no candidates.
  if (!t.arguments.empty()) return out;
  const auto builtin = t.command->action.builtin();
  if (builtin == Builtin::help) {
    for (std::string_view word : first_words()) out.emplace_back(word);
  } else if (builtin == Builtin::op_describe || builtin == Builtin::op_run ||
             builtin == Builtin::schema) {
    out = ops::Registry::builtin().ids();
  } else if (builtin == Builtin::completions) {
    out = {"bash", "zsh", "fish", "powershell"};
  }
  return out;
}

}  // namespace

std::string complete(std::span<const std::string> words) {
  // Everything but the last word is taken as typed; the last is the partial word. Double quotes
  // are stripped from both ends of the partial. With no words at all, both are empty, which offers
  // every first word.
  std::string_view partial;
  std::span<const std::string> typed;
  if (!words.empty()) {
    partial = words.back();
    while (partial.starts_with('"')) partial.remove_prefix(1);
    while (partial.ends_with('"')) partial.remove_suffix(1);
    typed = words.first(words.size() - 1);
  }
  std::string answer;
  bool first = true;
  for (const std::string& candidate : candidates(walk(typed), typed, partial)) {
    // Candidates are filtered by prefix here, so `candidates` may return the full lists.
    if (!candidate.starts_with(partial)) continue;
    if (!first) answer += '\n';
    first = false;
    answer += candidate;
  }
  // One candidate per line with a closing newline; no match gives a lone newline.
  answer += '\n';
  return answer;
}

}  // namespace quenlor::cli::main
