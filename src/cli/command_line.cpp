/*
 * Splits argument words into a CommandLine in one pass over the words. Each word is classed as
 * positional, as the "--" that ends flags, as a short flag or as a long flag. Positional words
 * feed a CommandWords matcher until a command is recognised. Flags go either to the global slots
 * or to take_other, which decides from the command's own flags, the bound operation's fields or a
 * default rule whether the next word is the value. The free functions after the parser are used
 * later: next_value consumes values, check_command_flags refuses stray flags, the flag readers
 * serve handlers, and camel_case with field_param maps flag names onto operation fields.
 */
#include "cli/command_line.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/number_text.h"
#include "ops/registry.h"
#include "unicode/case.h"
#include "unicode/utf8.h"

namespace quenlor::cli {

namespace {

Failure unknown_flag(std::string_view word) {
  return Failure("UNKNOWN_FLAG", fmt::format("Unknown flag {}. Run `quenlor help`.", word));
}

// Whether the word reads as a floating-point number: an optional sign, then inf, infinity or nan
// in any case, or digits with an optional point and an optional exponent ("-5", "-0.25", "-1e3",
// "1.", ".5").
bool is_number_word(std::string_view word) {
  // Only one sign is removed, so "-inf" and "+7" are checked as "inf" and "7".
  if (!word.empty() && (word[0] == '-' || word[0] == '+')) word.remove_prefix(1);
  for (std::string_view special : {"inf", "infinity", "nan"}) {
    if (base::equals_ignoring_ascii_case(word, special)) return true;
  }
  return base::is_decimal(word);
}

// The long name of one of the five short flags.
std::optional<std::string_view> short_flag(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> shorts{
      {{"-h", "help"}, {"-V", "version"}, {"-o", "output"}, {"-f", "field"}, {"-y", "yes"}}};
  for (const auto& [short_name, long_name] : shorts) {
    if (word == short_name) return long_name;
  }
  return std::nullopt;
}

class Parser {
public:
  explicit Parser(std::span<const std::string> words) : words_(words) {}

  std::expected<CommandLine, Failure> parse() {
    bool flags_ended = false;
    for (position_ = 0; position_ < words_.size(); ++position_) {
      const std::string& word = words_[position_];
      // The order of these tests matters. After "--", every word is positional. A word of at most
      // one scalar ("", "-", "x"), a word not starting with '-', or a number like "-5" never
      // reaches flag lookup. scalar_count counts code points, so "-é" counts as two and is looked
      // up as a short flag.
      if (flags_ended || unicode::scalar_count(word) <= 1 || word[0] != '-' || is_number_word(word)) {
        add_positional(word);
        continue;
      }
      // The "--" itself is dropped. A second "--" is positional, because flags_ended is tested
      // first.
      if (word == "--") {
        flags_ended = true;
        continue;
      }
      std::string_view name;
      std::optional<std::string_view> inline_value;
      // Two scalars means a short flag. Any longer word must start with "--", so a single-dash
      // cluster such as "-abc" is refused rather than split into letters.
      if (unicode::scalar_count(word) == 2) {
        const auto long_name = short_flag(word);
        if (!long_name) return std::unexpected(unknown_flag(word));
        name = *long_name;
      } else if (!word.starts_with("--")) {
        return std::unexpected(unknown_flag(word));
      } else {
        // The name is split at the first '=' only. "--cursor=" gives an empty inline value, which
        // differs from having none, and "--a=b=c" gives the value "b=c".
        const std::string_view rest = std::string_view(word).substr(2);
        const std::size_t equals = rest.find('=');
        name = rest.substr(0, equals);
        if (equals != std::string_view::npos) inline_value = rest.substr(equals + 1);
      }
      std::expected<void, Failure> taken =
          global_flag(name) != nullptr ? take_global(name, inline_value) : take_other(name, inline_value);
      if (!taken) return std::unexpected(std::move(taken.error()));
    }
    return std::move(line_);
  }

private:
  void add_positional(const std::string& word) {
    line_.positionals.push_back(word);
    if (line_.command != nullptr) return;
    // The word is pushed first and the positionals are cleared once the matcher names a command.
    // For "op run x", "op" and "run" are cleared when "op run" matches, so the list ends as {"x"}.
    // After that, every later word stays.
    if (const CommandSpec* command = command_words_.add(word)) {
      line_.command = command;
      line_.positionals.clear();
    }
  }

  std::expected<std::string, Failure> value_or_next(std::string_view name,
                                                    std::optional<std::string_view> inline_value) {
    // An inline value wins. Otherwise the next word is taken whatever it looks like, so "--output
    // --json" sets output to "--json".
    if (inline_value) return std::string(*inline_value);
    return next_value(words_, position_, name);
  }

  std::expected<void, Failure> take_global(std::string_view name, std::optional<std::string_view> inline_value) {
    GlobalFlags& g = line_.globals;
    if (global_flag(name)->takes_value()) {
      auto value = value_or_next(name, inline_value);
      if (!value) return std::unexpected(std::move(value.error()));
      // The check is exact, so "JSON" is refused as well as "xml".
      if (name == "progress" && *value != "json") {
        return std::unexpected(Failure("INVALID_INPUT", "--progress takes json."));
      }
      // Any value-taking global not named in the chain lands in progress.
      std::optional<std::string>& slot = name == "output"    ? g.output
                                         : name == "fields"  ? g.fields
                                         : name == "host"    ? g.host
                                         : name == "profile" ? g.profile
                                                             : g.progress;
      slot = std::move(*value);
      return {};
    }
    // A bare flag or any inline value other than exactly "false" turns the flag on. "--json=0" is
    // on, and a later bare "--json" undoes an earlier "--json=false".
    const bool on = inline_value != "false";
    bool& slot = name == "json"          ? g.json
                 : name == "no-input"    ? g.no_input
                 : name == "interactive" ? g.interactive
                 : name == "yes"         ? g.yes
                 : name == "no-tui"      ? g.no_tui
                 : name == "help"        ? g.help
                                         : g.version;
    slot = on;
    return {};
  }

  // The operation whose fields are flags too: for `op run` the one named by its first positional
  // word, for a shortcut command the one it is bound to.
  ops::SharedOperation field_operation() const {
    const CommandSpec* command = line_.command;
    if (command == nullptr) return nullptr;
    // A shortcut command carries its operation id. For op run, the id is the first positional
    // word, so flags typed before it find no operation.
    if (const std::string* id = command->action.operation_id()) {
      return ops::Registry::builtin().get(*id);
    }
    if (command->action.is(Builtin::op_run) && !line_.positionals.empty()) {
      return ops::Registry::builtin().get(line_.positionals.front());
    }
    return nullptr;
  }

  std::expected<void, Failure> take_other(std::string_view name, std::optional<std::string_view> inline_value) {
    ParsedFlag flag{std::string(name), std::nullopt};
    // set propagates a missing-value failure. Otherwise it records the flag with its value.
    auto set = [&](std::expected<std::string, Failure> value) -> std::expected<void, Failure> {
      if (!value) return std::unexpected(std::move(value.error()));
      flag.value = std::move(*value);
      line_.flags.push_back(std::move(flag));
      return {};
    };
    // bare_or_inline never consumes the next word; the flag keeps its inline value or stays bare.
    auto bare_or_inline = [&]() -> std::expected<void, Failure> {
      if (inline_value) flag.value = std::string(*inline_value);
      line_.flags.push_back(std::move(flag));
      return {};
    };

    const CommandSpec* command = line_.command;
    if (command != nullptr) {
      if (const FlagSpec* own = command->flag(name)) {
        // The command's own flags come first: a flag that takes no value stays bare, and one that
        // takes a value uses the inline value or the next word.
        if (!inline_value && !own->takes_value()) return bare_or_inline();
        return set(value_or_next(name, inline_value));
      }
      if (const ops::SharedOperation operation = field_operation()) {
        if (const ops::Param* param = field_param(*operation, name)) {
          // A boolean field without an inline value consumes the next word only if it is exactly
          // "true" or "false". Otherwise, as with "maybe" or "TRUE", the flag stays bare and that
          // word is later read as positional.
          if (param->kind != ops::Kind::boolean || inline_value) {
            return set(value_or_next(name, inline_value));
          }
          const std::size_t next = position_ + 1;
          if (next < words_.size() && (words_[next] == "true" || words_[next] == "false")) {
            position_ = next;
            flag.value = words_[next];
          }
          line_.flags.push_back(std::move(flag));
          return {};
        }
      } else if (!command->action.is(Builtin::op_run) && command->action.builtin()) {
        return bare_or_inline();
      }
    }
    // No command yet, or an operation field that was not found: a following word that is not a
    // long flag is taken as the value.
    if (!inline_value) {
      const std::size_t next = position_ + 1;
      // The rule is reached with no command, for op run before its operation, or when a field is
      // not found. The next word is taken unless it is at least two bytes and starts with "--", so
      // "-5", "x" and "-f" are taken but "--json" and "--" are not.
      if (next < words_.size() && !(words_[next].size() >= 2 && words_[next].starts_with("--"))) {
        position_ = next;
        flag.value = words_[next];
      }
      line_.flags.push_back(std::move(flag));
      return {};
    }
    return bare_or_inline();
  }

  std::span<const std::string> words_;
  std::size_t position_ = 0;
  CommandLine line_;
  CommandWords command_words_;  // the positional words so far, while no command is recognised
};

}  // namespace

namespace main {

std::expected<CommandLine, Failure> parse_command_line(std::span<const std::string> words) {
  // Each call builds a fresh Parser, so no state carries from one parse to the next.
  return Parser(words).parse();
}

}  // namespace main

std::expected<std::string, Failure> next_value(std::span<const std::string> words, std::size_t& position,
                                               std::string_view name) {
  // On failure, position is left unchanged.
  if (position + 1 >= words.size()) {
    return std::unexpected(Failure("MISSING_INPUT", fmt::format("--{} needs a value.", name)));
  }
  ++position;
  return words[position];
}

std::expected<void, Failure> check_command_flags(const CommandLine& line) {
  const CommandSpec* command = line.command;
  // Commands without a built-in action (shortcuts), op run, and a line with no command pass
  // unchecked.
  if (command == nullptr || !command->action.builtin() || command->action.is(Builtin::op_run)) {
    return {};
  }
  // Only the first flag the command does not take is reported.
  for (const ParsedFlag& flag : line.flags) {
    if (command->flag(flag.name) != nullptr) continue;
    std::string takes;
    for (const FlagSpec& own : command->flags) {
      // This builds " It takes --a, --b", followed by a '.'. For a command with no flags it stays
      // empty, so the message goes straight from the flag to "See".
      takes += fmt::format("{}--{}", takes.empty() ? " It takes " : ", ", own.name);
    }
    if (!takes.empty()) takes += '.';
    return std::unexpected(
        Failure("UNKNOWN_FLAG", fmt::format("`quenlor {}` has no flag --{}.{} See `quenlor {} --help`.",
                                            command->name, flag.name, takes, command->name)));
  }
  return {};
}

bool flag_set(std::span<const ParsedFlag> flags, std::string_view name) {
  for (const ParsedFlag& flag : flags) {
    // Any occurrence other than "false" counts, so "--all=false --all" is set.
    if (flag.name == name && flag.value != "false") return true;
  }
  return false;
}

std::optional<std::string_view> flag_value(std::span<const ParsedFlag> flags, std::string_view name) {
  // The search runs from the end so the last occurrence decides. A bare last occurrence gives
  // none, even if an earlier one had a value.
  for (auto it = flags.rbegin(); it != flags.rend(); ++it) {
    if (it->name != name) continue;
    if (!it->value) return std::nullopt;
    return *it->value;
  }
  return std::nullopt;
}

std::vector<std::string_view> field_values(std::span<const ParsedFlag> flags) {
  std::vector<std::string_view> values;
  for (const ParsedFlag& flag : flags) {
    // Bare "field" flags are skipped.
    if (flag.name == "field" && flag.value) values.push_back(*flag.value);
  }
  return values;
}

std::string camel_case(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  bool upper_next = false;
  for (std::size_t i = 0; i < name.size();) {
    // The name is walked by whole scalars so multi-byte characters are copied or upper-cased
    // intact. Upper-casing may change the length: "x-ß" gives "xSS".
    const unicode::Decoded d = unicode::decode(name, i);
    const std::string_view character = name.substr(i, d.length);
    i += d.length;
    // Consecutive separators only keep upper_next set, so "a-_b" gives "aB". A trailing separator
    // is dropped, and a leading one upper-cases the first character ("-lead" gives "Lead").
    if (character == "-" || character == "_") {
      upper_next = true;
      continue;
    }
    if (upper_next) {
      unicode::append_upper(out, character);
    } else {
      out += character;
    }
    upper_next = false;
  }
  return out;
}

const ops::Param* field_param(const ops::Operation& operation, std::string_view name) {
  // The exact name is tried first, so a field already in camel case, or one whose name holds a
  // separator, is found without conversion.
  if (const ops::Param* param = operation.param(name)) return param;
  return operation.param(camel_case(name));
}

}  // namespace quenlor::cli
