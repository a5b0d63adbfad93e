/*
 * Builds the JSON and text that describe catalog operations to the help commands. `operation_json`
 * writes the brief members first and returns early unless the detailed form is asked for. It takes
 * the fields from `fields_json`, which sends each parameter through `field_json`, and `field_json`
 * adds `add_param_facts` after the name, flag, type, required flag and location. `needs_value`
 * sets both the "required" member and which fields `example_line` shows. `shortcut_command_line`
 * and `find_operation` read the built-in registry, and `find_operation` uses the registry's search
 * only when the exact id is missing.
 */
#include "cli/help/describe.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ops/registry.h"

namespace quenlor::cli::help {
namespace {

// A route needs both a known method and a non-empty path; without either, the detailed form leaves
// out "http" entirely.
bool has_route(const ops::Operation& operation) {
  return operation.method != ops::Method::unknown && !operation.path.empty();
}

// Members come in a fixed order: name, flag, type, required, in, then the value facts, with
// "nullable" last because it is added after them.
boost::json::object field_json(const ops::Param& param) {
  boost::json::object field;
  field.emplace("name", param.name);
  field.emplace("flag", "--" + param.name);
  field.emplace("type", ops::word(param.kind));
  // This reports `needs_value`, not `param.required`: a required field with default "plain" is
  // written as "required": false.
  field.emplace("required", needs_value(param));
  field.emplace("in", ops::word(param.location));
  add_param_facts(field, param, "values");
  // Written only when true; a non-nullable field has no "nullable" member at all.
  if (param.nullable) field.emplace("nullable", true);
  return field;
}

}  // namespace

void add_param_facts(boost::json::object& out, const ops::Param& param, std::string_view allowed_key) {
  if (!param.allowed.empty()) {
    boost::json::array values;
    values.reserve(param.allowed.size());
    for (const auto& value : param.allowed) values.emplace_back(value);
    out.emplace(allowed_key, std::move(values));
  }
  if (param.format) out.emplace("format", *param.format);
  // Bounds are kept as floating-point numbers and written as such (1.0, not 1).
  if (param.min) out.emplace("minimum", *param.min);
  if (param.max) out.emplace("maximum", *param.max);
  if (param.min_len) out.emplace("minLength", *param.min_len);
  if (param.max_len) out.emplace("maxLength", *param.max_len);
  // A default written as null is left out, the same way `needs_value` treats it as no default.
  if (param.def && !param.def->is_null()) out.emplace("default", *param.def);
  if (param.description) out.emplace("description", *param.description);
}

// Example: clientId (req, no default) gives true; kind (req, default "plain") gives false;
// position (not req) gives false.
bool needs_value(const ops::Param& param) { return param.required && (!param.def || param.def->is_null()); }

boost::json::array fields_json(std::span<const ops::Param> params) {
  boost::json::array fields;
  fields.reserve(params.size());
  for (const auto& param : params) fields.emplace_back(field_json(param));
  return fields;
}

// Only fields that need a value appear, in parameter order: notes.addNote gives "quenlor op run
// notes.addNote --clientId <string> --body <string>".
std::string example_line(const ops::Operation& operation) {
  std::string line = "quenlor op run " + operation.id;
  for (const auto& param : operation.params) {
    if (needs_value(param)) line += fmt::format(" --{} <{}>", param.name, param.kind);
  }
  return line;
}

// A linear scan of the built-in commands, so if several run the same operation, the first listed
// wins.
std::string shortcut_command_line(std::string_view operation_id) {
  for (const auto& command : ops::Registry::builtin().commands()) {
    if (command.op == operation_id) return "quenlor " + command.path;
  }
  return {};
}

// "agents" is always written, but "risk" and "approval" only when agent facts exist. "approval" is
// the effective one, so confirm raised by a fresh_sign_in minimum shows fresh_sign_in.
boost::json::object operation_json(const ops::Operation& operation, bool detailed) {
  const auto& agent = operation.agent;
  boost::json::object out;
  out.emplace("operationId", operation.id);
  out.emplace("summary", operation.summary);
  out.emplace("class", ops::word(operation.class_));
  if (agent) {
    out.emplace("risk", ops::word(agent->risk));
    out.emplace("approval", ops::word(agent->effective_approval()));
  }
  out.emplace("agents", agent.has_value());
  if (auto command = shortcut_command_line(operation.id); !command.empty()) {
    out.emplace("command", std::move(command));
  }
  // The brief form stops here, so nothing below appears in lists or searches.
  if (!detailed) return out;

  if (operation.about) out.emplace("about", *operation.about);
  if (has_route(operation)) {
    boost::json::object http;
    http.emplace("method", ops::word(operation.method));
    // The catalog path is relative; "/clients/{clientId}/notes" becomes
    // "/api/v1/clients/{clientId}/notes".
    http.emplace("path", "/api/v1" + operation.path);
    out.emplace("http", std::move(http));
  }
  out.emplace("paging", ops::word(operation.page));
  if (agent) {
    out.emplace("revision", agent->rev);
    out.emplace("idempotency", ops::word(agent->idempotency));
    out.emplace("execution", ops::word(agent->exec));
  }
  out.emplace("fields", fields_json(operation.params));
  out.emplace("example", example_line(operation));
  return out;
}

std::expected<ops::SharedOperation, Failure> find_operation(std::string_view id) {
  const auto& registry = ops::Registry::builtin();
  // An exact id match is returned at once; search runs only on a miss.
  if (auto operation = registry.get(id)) return operation;

  std::vector<std::string_view> close;
  // Keeps the search's own order, best first, and at most three ids.
  for (const auto& operation : registry.search(id, 3)) close.push_back(operation->id);
  // With no close ids the segment is empty, so the message runs straight from the id to the search
  // hint.
  const std::string close_text =
      close.empty() ? std::string() : fmt::format(" Close: {}.", fmt::join(close, ", "));

  return std::unexpected(Failure(
      "NOT_FOUND",
      fmt::format("There's no operation {}.{} Search with `quenlor op search \"<words>\"`.", id, close_text)));
}

}  // namespace quenlor::cli::help
