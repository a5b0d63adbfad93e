/*
 * Builds an operation's input object from a command line and, where allowed, from questions on the
 * terminal. given_input layers the sources in a fixed order: the --args object (its own text or
 * all of standard input), then the positional words mapped to fields in order, then each flag in
 * turn, each later value replacing an earlier one for the same field. operation_input then passes
 * that object to fill_missing, which either fails with every missing field named or asks for each
 * one. Every value is typed by the operation's coerce.
 */
#include "cli/run/input.h"

#include <fmt/format.h>

#include "base/stop.h"
#include "cli/prompt.h"
#include "cli/writers.h"
#include "json/parse.h"
#include "ops/input_problem.h"
#include "output/text.h"
#include "unicode/white_space.h"

namespace quenlor::cli::run {

namespace {

// The object given by `--args`: its own text, or standard input for "-" (read until the end of
// input, or until `stop` is raised).
std::expected<ops::Inputs, Failure> args_object(std::string_view value, LineReader& in,
                                                platform::StopSignal stop) {
  // Holds the text read from standard input, so that `value`, a view, still points at live text
  // after the branch.
  std::string read;
  if (value == "-") {
    auto all = in.read_all(stop);
    // A failed read, including one ended by the interrupt's stop, becomes INVALID_INPUT.
    if (!all) {
      return std::unexpected(
          Failure("INVALID_INPUT", fmt::format("Couldn't read {} from stdin: {}", "--args", all.error().text())));
    }
    read = std::move(*all);
    value = read;
  }
  auto parsed = json::parse(value);
  // Text that does not parse and valid JSON that is not an object, such as an array or a number,
  // get the same message.
  if (!parsed || !parsed->is_object()) {
    return std::unexpected(Failure(
        "INVALID_INPUT", fmt::format("{} must be a JSON object, like '{{\"name\":\"Kestro\"}}'.", "--args")));
  }
  return std::move(parsed->as_object());
}

// For example {"name", "kind"} gives "name, kind".
std::string joined(std::span<const std::string> names) { return fmt::format("{}", fmt::join(names, ", ")); }

// A flag that names a paging field, set only on an operation that has it.
std::expected<void, Failure> apply_paging_flag(const ops::Operation& operation, ops::Inputs& input,
                                               const ParsedFlag& flag) {
  // An operation without a parameter of this name is refused with a paging message, not as an
  // unknown field.
  if (operation.param(flag.name) == nullptr) {
    return std::unexpected(
        Failure("INVALID_INPUT", fmt::format("{} doesn't page, so it takes no --{}.", operation.id, flag.name)));
  }
  return apply_field_flag(operation, input, flag.name, flag.value.value_or(""));
}

std::expected<void, Failure> apply_flag(const ops::Operation& operation, ops::Inputs& input,
                                        const ParsedFlag& flag) {
  const std::string& name = flag.name;
  // These flags carry no field value and are skipped here.
  if (name == "all" || name == "args" || name == "dry-run" || name == "revision" || name == "idempotency-key") {
    return {};
  }
  if (name == "field") {
    // A --field with no value counts as empty text and so fails as a bad pair.
    const std::string_view pair = flag.value ? std::string_view(*flag.value) : "";
    // Splits at the first '=': "note=a=b" sets note to "a=b", and "note=" sets it to empty text.
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return std::unexpected(bad_field_pair(pair));
    return apply_field_flag(operation, input, pair.substr(0, equals), pair.substr(equals + 1));
  }
  if (name == "limit" || name == "cursor") return apply_paging_flag(operation, input, flag);
  if (name == "if-version") {
    // Goes to the first of expectedRevision, expectedUpdatedAt and expectedVersion that the
    // operation has.
    const ops::Param* check = version_check_param(operation);
    if (check == nullptr) return std::unexpected(no_version_check(operation.id));
    return apply_field_flag(operation, input, check->name, flag.value.value_or(""));
  }
  // Any other flag names a field directly; a bare flag such as --active gives the text "true".
  return apply_field_flag(operation, input, name, flag.value.value_or("true"));
}

// The lines shown before a field is asked for: its description and its allowed values.
std::string field_lead_in(const ops::Param& param) {
  std::string lines;
  if (param.description) {
    lines += "  ";
    // The description is sanitized before it is written to the terminal.
    lines += text::sanitize(*param.description, false).view();
    lines += '\n';
  }
  // For example, allowed values {"business", "person"} give "  One of: business, person".
  if (!param.allowed.empty()) lines += fmt::format("  One of: {}\n", fmt::join(param.allowed, ", "));
  return lines;
}

// Asks for one field until the answer holds more than white space, and types it.
platform::Task<std::expected<boost::json::value, Failure>> ask_field(platform::Runtime& runtime,
                                                                     const ops::Operation& operation,
                                                                     const ops::Param& param, LineReader& in) {
  // The lead-in is printed once, before the first question, and not again when the question is
  // repeated.
  if (const std::string lead_in = field_lead_in(param); !lead_in.empty()) {
    print_stderr(lead_in);
  }
  const std::string question = param.name + ":";
  while (true) {
    auto answer = co_await prompt_line(runtime, question, in);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    // Blank answers ask again. A non-blank answer keeps its blanks for coerce, and a coerce
    // failure ends the command without asking again.
    if (unicode::trim(*answer).empty()) continue;
    auto value = operation.coerce(param.name, *answer);
    if (!value) co_return std::unexpected(ops::to_failure(std::move(value.error())));
    co_return std::move(*value);
  }
}

}  // namespace

const ops::Param* version_check_param(const ops::Operation& operation) {
  // The order decides which parameter wins when an operation has more than one.
  for (std::string_view name : {"expectedRevision", "expectedUpdatedAt", "expectedVersion"}) {
    if (const ops::Param* param = operation.param(name)) return param;
  }
  return nullptr;
}

Failure bad_field_pair(std::string_view pair) {
  return Failure("INVALID_INPUT", fmt::format("--field takes name=value, not {}.", text::debug_quote(pair)));
}

Failure no_version_check(std::string_view operation_id) {
  return Failure("INVALID_INPUT",
                 fmt::format("{} has no version check, so it takes no --if-version.", operation_id));
}

std::expected<boost::json::value, Failure> coerce_field(const ops::Operation& operation, std::string_view name,
                                                        std::string_view text) {
  auto value = operation.coerce(name, text);
  if (value) return std::move(*value);
  // For clientId, non-blank text that coerce rejects is kept as a JSON string; blank text still
  // fails.
  if (name == "clientId" && !unicode::trim(text).empty()) return boost::json::string(text);
  return std::unexpected(ops::to_failure(std::move(value.error())));
}

std::expected<void, Failure> apply_field_flag(const ops::Operation& operation, ops::Inputs& input,
                                              std::string_view name, std::string_view text) {
  // The value is stored under param->name, the name of the parameter that field_param returned.
  const ops::Param* param = field_param(operation, name);
  if (param == nullptr) {
    // An operation with no parameters gets a short message; otherwise every field name is listed,
    // with a pointer to op describe.
    if (operation.params.empty()) {
      return std::unexpected(Failure(
          "UNKNOWN_FLAG", fmt::format("{} takes no input fields, so --{} isn't one.", operation.id, name)));
    }
    std::vector<std::string_view> names;
    for (const ops::Param& p : operation.params) names.push_back(p.name);
    return std::unexpected(Failure(
        "UNKNOWN_FLAG", fmt::format("{} has no field {}. Its fields: {}. See `quenlor op describe {}`.",
                                    operation.id, text::debug_quote(name), fmt::join(names, ", "), operation.id)));
  }
  auto value = coerce_field(operation, param->name, text);
  if (!value) return std::unexpected(std::move(value.error()));
  // insert_or_assign lets a later source replace an earlier one: --args, then positional words,
  // then flags in their order.
  input.insert_or_assign(param->name, std::move(*value));
  return {};
}

std::expected<ops::Inputs, Failure> given_input(const Invocation& invocation, const ops::Operation& operation,
                                                std::span<const std::string> positional_fields,
                                                std::span<const std::string> words, LineReader& in) {
  const std::vector<ParsedFlag>& flags = invocation.line.flags;

  ops::Inputs input;
  // --args is applied first, so words and flags override any of its keys.
  if (const auto args = flag_value(flags, "args")) {
    auto object = args_object(*args, in, invocation.runtime.interrupt_stop());
    if (!object) return std::unexpected(std::move(object.error()));
    input = std::move(*object);
  }

  // With positional_fields {"name"} and words {"Acme", "x"}, this fails with "Too many arguments:
  // this command takes name." Fewer words are fine, and the fields left out can come from flags or
  // prompts.
  if (words.size() > positional_fields.size()) {
    if (positional_fields.empty()) {
      return std::unexpected(
          Failure("INVALID_INPUT",
                  fmt::format("{} takes no arguments here; pass fields as flags (--name value).", operation.id)));
    }
    return std::unexpected(Failure(
        "INVALID_INPUT", fmt::format("Too many arguments: this command takes {}.", joined(positional_fields))));
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    auto value = coerce_field(operation, positional_fields[i], words[i]);
    if (!value) return std::unexpected(std::move(value.error()));
    input.insert_or_assign(positional_fields[i], std::move(*value));
  }

  for (const ParsedFlag& flag : flags) {
    if (auto applied = apply_flag(operation, input, flag); !applied) {
      return std::unexpected(std::move(applied.error()));
    }
  }
  return input;
}

platform::Task<std::expected<void, Failure>> fill_missing(const Invocation& invocation,
                                                          const ops::Operation& operation, ops::Inputs& input,
                                                          LineReader& in) {
  // Computed after all given input is in place, so only fields that no source supplied are
  // counted.
  const std::vector<std::string_view> missing = operation.missing(input);
  if (missing.empty()) co_return std::expected<void, Failure>();
  // Without prompts, one failure names every missing field, with the hint appended when
  // prompt_hint finds an agent at the terminals.
  if (!invocation.mode.prompts) {
    Failure failure = Failure::missing_inputs(operation.id, missing);
    failure.message += prompt_hint(invocation);
    co_return std::unexpected(std::move(failure));
  }
  for (std::string_view name : missing) {
    const ops::Param* param = operation.param(name);
    if (param == nullptr) base::stop_program("a missing field is a field");
    // Fields are asked in the order missing returns them; the first failure stops the run, and
    // fields already answered stay in `input`.
    auto value = co_await ask_field(invocation.runtime, operation, *param, in);
    if (!value) co_return std::unexpected(std::move(value.error()));
    input.insert_or_assign(param->name, std::move(*value));
  }
  co_return std::expected<void, Failure>();
}

platform::Task<std::expected<ops::Inputs, Failure>> operation_input(const Invocation& invocation,
                                                                    const ops::Operation& operation,
                                                                    std::span<const std::string> positional_fields,
                                                                    std::span<const std::string> words,
                                                                    LineReader& in) {
  // A failure of the given input is returned as is, before any question is asked.
  auto input = given_input(invocation, operation, positional_fields, words, in);
  if (!input) co_return input;
  if (auto filled = co_await fill_missing(invocation, operation, *input, in); !filled) {
    co_return std::unexpected(std::move(filled.error()));
  }
  co_return input;
}

}  // namespace quenlor::cli::run
