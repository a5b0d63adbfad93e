/*
 * Renders the help texts for people from the command table and the built-in catalog.
 * `top_level_text` sorts the table's first words into three groups and fills each row with
 * `row_description`. `group_text` lists the commands under one word. `command_text` puts together
 * the summary, the `usage` line, an operation block from `append_operation` and `append_fields`,
 * the flags and the global-flag reminder. Columns are padded by counting Unicode scalars, so
 * multi-byte text lines up.
 */
#include "cli/help/help_text.h"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>

#include "cli/help/describe.h"
#include "ops/registry.h"
#include "output/text.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace quenlor::cli::help {
namespace {

// One titled block of the top-level help; its rows are shown in the order of `words`.
struct HelpGroup {
  std::string_view title;
  std::vector<std::string_view> words;
};

// These lists fix the row order of the last two groups whatever the table's order. A listed word
// is shown even when the table has no command for it, with an empty description.
constexpr std::array<std::string_view, 3> any_operation_words = {"op", "api", "schema"};
constexpr std::array<std::string_view, 7> terminal_words = {"auth",    "approvals",   "activity", "help",
                                                            "version", "completions", "mcp"};

// `text` left-aligned in `width` characters; a longer text is left whole.
void append_padded(std::string& out, std::string_view text, std::size_t width) {
  out += text;
  // Width counts scalars, not bytes: "…" is three bytes but takes one column. A text of `width` or
  // more gets no padding, so callers always add a separating space.
  const std::size_t length = unicode::scalar_count(text);
  if (length < width) out.append(width - length, ' ');
}

// The text without the white space at its end.
std::string_view trim_end(std::string_view text) {
  // Trailing scalars are decoded backwards so a multi-byte white-space character is removed whole,
  // never split.
  while (!text.empty()) {
    const auto last = unicode::decode_before(text, text.size());
    if (!unicode::is_white_space(last.cp)) break;
    text.remove_suffix(last.length);
  }
  return text;
}

// The description of a top-level row: the rest words of the group's longer names, or else the
// summary of the command named by the word alone.
std::string row_description(std::string_view word, const CommandTable& table) {
  const auto group = group_commands(word, table);
  std::vector<std::string_view> rests;
  for (const CommandSpec* command : group) {
    // The name after its first word: empty, or a blank and the rest words.
    const std::string_view after = std::string_view(command->name).substr(command->words.front().size());
    if (after.size() > 1) rests.push_back(after.substr(1));
  }
  // Example: with "op" and "op list" in the table the row reads "list", not op's own summary. The
  // summary is used only for a word with no longer names, such as "version".
  if (!rests.empty()) return fmt::format("{}", fmt::join(rests, ", "));
  for (const CommandSpec* command : group) {
    if (command->name == word) return command->summary;
  }
  // No command for the word: the row is still printed, with an empty description.
  return {};
}

// "--{name} <{kind}>" rows of an operation's parameters.
void append_fields(std::string& out, const ops::Operation& operation) {
  out += "\nFields:\n";
  for (const auto& param : operation.params) {
    std::string line = "  ";
    // A 22-column label; a longer one such as "--averyveryverylongname <integer>" is written
    // whole, followed by a single space.
    append_padded(line, fmt::format("--{} <{}>", param.name, param.kind), 22);
    line += ' ';
    // Follows `needs_value`, so a required field with a default is not marked required.
    if (needs_value(param)) line += "required. ";
    if (!param.allowed.empty()) line += fmt::format("One of {}. ", fmt::join(param.allowed, ", "));
    // Sanitized before printing; the operation test expects "What kind\nof note;" with escape
    // codes and trailing blanks to end up as "What kind of note; red".
    if (param.description) line += text::sanitize(*param.description, false).view();
    // Trimming removes the padding and trailing separators when nothing follows; a bare field ends
    // right after its label.
    out += trim_end(line);
    out += '\n';
  }
}

void append_operation(std::string& out, const ops::Operation& operation) {
  out += "\nOperation: " + operation.id;
  // Risk and the effective approval are shown only for operations with agent facts.
  if (operation.agent) {
    out += fmt::format(" ({}, approval for agents: {})", operation.agent->risk,
                       operation.agent->effective_approval());
  }
  out += '\n';
  // The about text is printed as it stands, unlike field descriptions.
  if (operation.about) out += *operation.about + "\n";
  if (!operation.params.empty()) append_fields(out, operation);
}

}  // namespace

// A required positional is shown as <name> and an optional one as [name], with "…" for a rest
// argument. The field placeholder is added for `op run` and for any shortcut command, and
// "[flags]" comes last only when the command has flags.
std::string usage(const CommandSpec& command) {
  std::string line = "quenlor " + command.name;
  for (const auto& arg : command.positionals) {
    const std::string shown = arg.rest ? arg.name + "\u2026" : arg.name;
    line += arg.required ? " <" + shown + ">" : " [" + shown + "]";
  }
  if (command.action.is(Builtin::op_run) || command.action.operation_id()) {
    line += " [--<field> <value>\u2026]";
  }
  if (!command.flags.empty()) line += " [flags]";
  return line;
}

std::string command_text(const CommandSpec& command) {
  // Only commands that run an operation look in the catalog; an id the catalog lacks gives a null
  // operation and so no operation block.
  const std::string* id = command.action.operation_id();
  const auto operation = id ? ops::Registry::builtin().get(*id) : nullptr;
  return command_text(command, operation.get());
}

std::string command_text(const CommandSpec& command, const ops::Operation* operation) {
  std::string out = command.summary + "\n\nUsage: " + usage(command) + "\n";
  if (operation) append_operation(out, *operation);
  if (!command.flags.empty()) {
    out += "\nFlags:\n";
    for (const FlagSpec& flag : command.flags) {
      std::string text = "--" + std::string(flag.name);
      if (flag.value) text += " " + std::string(*flag.value);
      out += "  ";
      // Flags use a wider 28-column label than fields and command rows.
      append_padded(out, text, 28);
      out += " ";
      out += flag.help;
      out += '\n';
    }
  }
  // Every command help ends with this reminder, even one without flags.
  out +=
      "\nEvery command also takes --json, --output, --fields, --no-input, --host, --profile and "
      "--yes (see `quenlor help`).\n";
  return out;
}

std::string group_text(std::string_view word, const CommandTable& table) {
  std::string out = fmt::format("quenlor {}\n\n", word);
  // Group rows show full command names ("auth login") padded to 22 columns.
  for (const CommandSpec* command : group_commands(word, table)) {
    out += "  ";
    append_padded(out, command->name, 22);
    out += " " + command->summary + "\n";
  }
  out += fmt::format("\nMore: quenlor {} <command> --help\n", word);
  return out;
}

std::string top_level_text(const CommandTable& table) {
  std::vector<std::string_view> firm_words;
  // Firm words keep the table's order; reserved words are excluded even when the table lacks them.
  for (const std::string_view word : first_words(table)) {
    const bool elsewhere = std::ranges::find(any_operation_words, word) != any_operation_words.end() ||
                           std::ranges::find(terminal_words, word) != terminal_words.end();
    if (!elsewhere) firm_words.push_back(word);
  }
  const HelpGroup groups[] = {
      {"Your firm", firm_words},
      {"Any operation", {any_operation_words.begin(), any_operation_words.end()}},
      {"This terminal", {terminal_words.begin(), terminal_words.end()}},
  };

  std::string out = fmt::format("{}\n\nUsage: {}\n", description, program_usage);
  for (const auto& group : groups) {
    out += fmt::format("\n{}:\n", group.title);
    for (const std::string_view word : group.words) {
      out += "  ";
      append_padded(out, word, 12);
      out += " " + row_description(word, table) + "\n";
    }
  }
  // The count comes from the built-in registry, so adding or removing an operation changes this
  // line.
  out += fmt::format(
      "\nEvery one of Quenlor's {} operations runs with `quenlor op run <operationId>`; find "
      "them with `quenlor op search`.\n",
      ops::Registry::builtin().size());
  out +=
      "Agents: `quenlor help --json` is the whole contract. Exit 7 means a person must approve "
      "in Quenlor.\n";
  return out;
}

}  // namespace quenlor::cli::help
