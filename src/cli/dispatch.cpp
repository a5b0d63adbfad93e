/*
 * Routes a parsed command line to what runs it. `dispatch` chooses between version, help, running
 * the named command, or an unknown-command failure. `run_command` first checks the command's
 * flags. A shortcut then resolves its operation through `alias_operation` and `bound_operation`
 * and runs it with its positional names as field names; a built-in goes to its entry in
 * `CommandHandlers`. Failures come back as `std::unexpected` values in the result.
 */
#include "cli/dispatch.h"

#include <fmt/format.h>

#include "base/version.h"
#include "cli/writers.h"
#include "ops/registry.h"

namespace quenlor::cli {

namespace {

// Wraps a failure in a task, so that the plain function `run_command` can return it beside the
// handlers' own tasks.
platform::Task<CommandResult> fail(Failure failure) { co_return std::unexpected(std::move(failure)); }

// The first positional word that a command requires, or its MISSING_INPUT failure.
std::expected<std::string, Failure> required_word(const Invocation& invocation, std::string_view argument) {
  const auto& words = invocation.line.positionals;
  // An empty positional list fails with MISSING_INPUT, naming the command and the argument.
  if (words.empty()) {
    return std::unexpected(Failure::missing_inputs(invocation.line.command->name, {argument}));
  }
  return words.front();
}

// A plain function, not a coroutine: every path returns a task made by `fail` or by a handler.
platform::Task<CommandResult> run_command(Invocation& invocation, const CommandHandlers& table) {
  const CommandSpec& command = *invocation.line.command;
  if (auto checked = check_command_flags(invocation.line); !checked) {
    return fail(std::move(checked.error()));
  }

  // Only a command that takes --all has it offered for the rest of a list.
  invocation.output.takes_all = command.flag("all") != nullptr;

  const std::optional<Builtin> builtin = command.action.builtin();
  if (!builtin) {
    auto operation = bound_operation(alias_operation(command));
    if (!operation) return fail(std::move(operation.error()));
    std::vector<std::string> fields;
    for (const ArgSpec& arg : command.positionals) fields.push_back(arg.name);
    // The shortcut's positional names pair with the typed positionals, so "contacts get" passes
    // clientId and contactId as the field names.
    return table.run_operation(invocation, std::move(fields), invocation.line.positionals, std::move(*operation));
  }

  switch (*builtin) {
    case Builtin::help:
      return table.help(invocation, invocation.line.positionals);
    case Builtin::op_run: {
      auto id = required_word(invocation, "operation_id");
      if (!id) return fail(std::move(id.error()));
      auto operation = table.find_operation(*id);
      if (!operation) return fail(std::move(operation.error()));
      // The words after the operation id, passed with no field names. `required_word` has made
      // sure at least one word exists, so `begin() + 1` is in range.
      std::vector<std::string> rest(invocation.line.positionals.begin() + 1, invocation.line.positionals.end());
      return table.run_operation(invocation, {}, std::move(rest), std::move(*operation));
    }
    case Builtin::approvals_get:
    case Builtin::approvals_wait:
      // Only checks that the id is present, so a missing id fails with MISSING_INPUT before the
      // handler runs.
      if (auto id = required_word(invocation, "approval_id"); !id) {
        return fail(std::move(id.error()));
      }
      break;
    default:
      break;
  }
  // Help and op run have gone above, and version never reaches here: the others have a handler.
  return table.builtin(*builtin)(invocation);
}

}  // namespace

namespace main {

platform::Task<CommandResult> dispatch(Invocation& invocation, const CommandHandlers& table) {
  const CommandLine& line = invocation.line;
  // --version wins over everything, even over an unknown or missing command.
  if (line.globals.version) co_return version(invocation);
  if (line.command != nullptr) {
    if (line.command->action.is(Builtin::version)) co_return version(invocation);
    // --help on a known command shows help for its words instead of running it.
    if (line.globals.help) co_return co_await table.help(invocation, line.command->words);
    co_return co_await run_command(invocation, table);
  }
  if (line.positionals.empty()) co_return co_await table.help(invocation, {});
  if (line.globals.help) co_return co_await table.help(invocation, line.positionals);
  // A single group word such as "auth" shows that group's help instead of failing as an unknown
  // command.
  if (line.positionals.size() == 1 && !group_commands(line.positionals.front()).empty()) {
    co_return co_await table.help(invocation, line.positionals);
  }
  co_return std::unexpected(table.unknown_command(line.positionals));
}

CommandResult version(Invocation& invocation) {
  const Output& output = invocation.output;
  std::expected<void, Failure> printed;
  // Table format prints a plain "name version" line; every other format emits a JSON record with
  // name and version.
  if (output.mode.format == Format::table) {
    printed = print_stdout(output, fmt::format("{} {}\n", program_name, base::program_version));
  } else {
    boost::json::object about;
    about["name"] = program_name;
    about["version"] = base::program_version;
    const boost::json::value value(std::move(about));
    printed = emit_result(output, Payload::record(value));
  }
  if (!printed) return std::unexpected(std::move(printed.error()));
  return ExitKind::ok;
}

}  // namespace main

// Null for a built-in command, and for a shortcut whose id the registry does not resolve.
ops::SharedOperation alias_operation(const CommandSpec& command) {
  const std::string* id = command.action.operation_id();
  if (id == nullptr) return nullptr;
  return ops::Registry::builtin().get(*id);
}

// Turns a null operation into an UNKNOWN_COMMAND failure.
std::expected<ops::SharedOperation, Failure> bound_operation(ops::SharedOperation operation) {
  if (!operation) {
    return std::unexpected(Failure("UNKNOWN_COMMAND", "This command's operation is missing."));
  }
  return operation;
}

}  // namespace quenlor::cli
