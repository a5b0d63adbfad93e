/*
 * Produces the output of the help and description commands. Each function builds a single text or
 * JSON document and writes it with `print_stdout` (as-is text) or `emit_result` (a record or list
 * shaped by the output mode), both wrapped by `finished`, or else returns a failure having printed
 * nothing. Only table format gets the text for people; every other format gets JSON. The task
 * wrappers at the end call these functions synchronously and finish at once.
 */
#include "cli/help/commands.h"

#include <string_view>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "cli/command_line.h"
#include "cli/help/completion_scripts.h"
#include "cli/help/contract.h"
#include "cli/help/describe.h"
#include "cli/help/finished.h"
#include "cli/help/help_text.h"
#include "cli/help/schemas.h"
#include "cli/help/suggest.h"
#include "cli/writers.h"
#include "ops/registry.h"
#include "output/text.h"

namespace quenlor::cli::help {
namespace {

// Only table counts as output for people; json, ndjson, id and csv all take the JSON form.
bool for_people(const Invocation& invocation) { return invocation.output.mode.format == Format::table; }

Result print(const Invocation& invocation, std::string_view text) {
  return finished(print_stdout(invocation.output, text));
}

// Unlike `print`, this routes through `emit_result`, where the output mode applies: `--fields`
// narrows the record and `--output id` can refuse it.
Result emit(const Invocation& invocation, const Payload& payload) {
  return finished(emit_result(invocation.output, payload));
}

// Only the first positional is used, so any further words are ignored; none gives null.
const std::string* first_positional(const Invocation& invocation) {
  const auto& words = invocation.line.positionals;
  return words.empty() ? nullptr : &words.front();
}

}  // namespace

Result help(const Invocation& invocation, std::span<const std::string> words) {
  // Joins the words with single blanks: {"auth", "login"} becomes "auth login", and no words give
  // an empty topic.
  const std::string topic = fmt::format("{}", fmt::join(words, " "));
  const bool text = for_people(invocation);
  const bool pretty = invocation.output.pretty;
  // An exact command name is checked first, so a topic that is both a command and the start of a
  // group gets the command's help.
  if (const CommandSpec* command = find_command(topic)) {
    return print(invocation, text ? command_text(*command) : json_line(command_json(*command, true), pretty));
  }
  if (topic.empty()) {
    return print(invocation, text ? top_level_text() : json_line(help_contract(), pretty));
  }
  if (!group_commands(topic).empty()) {
    return print(invocation, text ? group_text(topic) : json_line(group_json(topic), pretty));
  }
  // Nothing has been printed when the topic names nothing.
  return std::unexpected(unknown_command(topic));
}

Result op_describe(const Invocation& invocation) {
  const std::string* id = first_positional(invocation);
  if (id == nullptr) return std::unexpected(Failure::missing_inputs("op describe", {"operation_id"}));
  auto operation = find_operation(*id);
  if (!operation) return std::unexpected(std::move(operation.error()));

  // `true` asks for the detailed description, the one that carries the example.
  const boost::json::value described = operation_json(**operation, true);
  // For programs the description goes out as a record, so `--fields` and the id-output check apply
  // to it.
  if (!for_people(invocation)) return emit(invocation, Payload::record(described));

  const auto& op = **operation;
  // A temporary command named "op run <id>" lets `command_text` render the operation's usage line,
  // with the operation passed alongside it.
  const CommandSpec command("op run " + op.id, op.summary, {}, {}, CommandAction::run_operation(op.id));
  // `at` throws if the description has no "example" key. A non-string value leaves the line as
  // "Example: " followed by nothing.
  const auto* example = described.as_object().at("example").if_string();
  return print(invocation, command_text(command, &op) +
                               "\nExample: " + (example ? std::string(*example) : std::string()) + "\n");
}

Result op_list(const Invocation& invocation) {
  // `--agents=false` counts as not set, the same as leaving the flag out.
  const bool agents_only = flag_set(invocation.line.flags, "agents");
  boost::json::array data;
  for (const auto& operation : ops::Registry::builtin().all()) {
    if (agents_only && !operation->agent) continue;
    data.emplace_back(operation_json(*operation, false));
  }
  boost::json::object list;
  list.emplace("data", std::move(data));
  // Emitted as a list, so ndjson prints one operation per line.
  const boost::json::value value = std::move(list);
  return emit(invocation, Payload::list(value));
}

// Only the exact names "error" and "pending_approval" pick those schemas; any other name is looked
// up as an operation id, so "errors" ends with the finder's NOT_FOUND.
Result schema(const Invocation& invocation) {
  const std::string* name = first_positional(invocation);
  boost::json::object document;
  if (name == nullptr) {
    document = schema_names();
  } else if (*name == "error") {
    document = error_schema();
  } else if (*name == "pending_approval") {
    document = pending_approval_schema();
  } else {
    auto operation = find_operation(*name);
    if (!operation) return std::unexpected(std::move(operation.error()));
    document = operation_input_schema(**operation);
  }
  // Printed as JSON whatever the format, honoring only the pretty setting.
  return print(invocation, json_line(document, invocation.output.pretty));
}

Result completions(const Invocation& invocation) {
  const std::string* shell = first_positional(invocation);
  if (shell == nullptr) return std::unexpected(Failure::missing_inputs("completions", {"shell"}));
  // The shell name must match exactly; "Bash" is refused.
  if (const auto script = completion_script(*shell)) return print(invocation, *script);
  return std::unexpected(
      Failure("INVALID_INPUT", fmt::format("No completion for {}: choose {}.", text::debug_quote(*shell),
                                           fmt::join(completion_shells, ", "))));
}

}  // namespace quenlor::cli::help

namespace quenlor::cli::help {

// The words are taken by value, so they live in the task's frame for as long as `help` reads its
// span over them.
platform::Task<CommandResult> help_handler(Invocation& invocation, std::vector<std::string> words) {
  co_return help(invocation, words);
}

platform::Task<CommandResult> op_describe_handler(Invocation& invocation) { co_return op_describe(invocation); }

platform::Task<CommandResult> op_list_handler(Invocation& invocation) { co_return op_list(invocation); }

platform::Task<CommandResult> schema_handler(Invocation& invocation) { co_return schema(invocation); }

platform::Task<CommandResult> completions_handler(Invocation& invocation) { co_return completions(invocation); }

}  // namespace quenlor::cli::help
