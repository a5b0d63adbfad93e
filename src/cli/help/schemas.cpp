/*
 * Builds JSON Schema documents as boost::json objects from a few small fragment builders. header
 * starts each top-level document with the dialect, a title and the object type. error_schema and
 * pending_approval_schema are fixed documents, while operation_input_schema derives one property
 * per parameter through parameter_schema. boost::json::object keeps insertion order, so the order
 * of the emplace calls is the key order of the output, which the tests compare as exact text.
 */
#include "cli/help/schemas.h"

#include <initializer_list>
#include <string_view>
#include <utility>

#include <boost/json/array.hpp>

#include "cli/help/describe.h"

namespace quenlor::cli::help {
namespace {

// The "$schema" value that header writes into each top-level document.
constexpr std::string_view dialect = "https://json-schema.org/draft/2020-12/schema";

// A schema holding only "type". Every other builder starts from it, so "type" is always the first
// key.
boost::json::object typed(std::string_view type) {
  boost::json::object schema;
  schema.emplace("type", type);
  return schema;
}

// Puts "description" after "type", giving {"type":..,"description":..}.
boost::json::object described(std::string_view type, std::string_view description) {
  boost::json::object schema = typed(type);
  schema.emplace("description", description);
  return schema;
}

// An array schema whose "items" is the given schema, moved in.
boost::json::object array_of(boost::json::object items) {
  boost::json::object schema = typed("array");
  schema.emplace("items", std::move(items));
  return schema;
}

// A JSON array of strings, used for "required" lists, enums and the ["string","null"] type pair.
boost::json::array texts(std::initializer_list<std::string_view> words) {
  boost::json::array out;
  for (const auto word : words) out.emplace_back(word);
  return out;
}

// An object schema with these properties.
boost::json::object object_of(boost::json::object properties) {
  // Emits no "required", so the item objects of "fields" and "candidates" list no mandatory
  // members.
  boost::json::object schema = typed("object");
  schema.emplace("properties", std::move(properties));
  return schema;
}

// Callers add "required" and "properties" afterwards, so those keys follow "type" in the output.
boost::json::object header(std::string_view title) {
  boost::json::object schema;
  schema.emplace("$schema", dialect);
  schema.emplace("title", title);
  schema.emplace("type", "object");
  return schema;
}

// The JSON Schema type of a parameter kind; none for json and unknown, which take any value.
const char* schema_type(ops::Kind kind) {
  switch (kind) {
    case ops::Kind::string:
      return "string";
    case ops::Kind::integer:
      return "integer";
    case ops::Kind::number:
      return "number";
    case ops::Kind::boolean:
      return "boolean";
    case ops::Kind::array:
      return "array";
    case ops::Kind::object:
      return "object";
    case ops::Kind::json:
    case ops::Kind::unknown:
      return nullptr;
  }
  // Reached only when `kind` holds none of the listed enumerators; the result is then the same as
  // for json.
  return nullptr;
}

// A kind with no JSON type leaves "type" out, so any value is accepted. A nullable typed parameter
// gets a type pair, e.g. ["string","null"]. A nullable json parameter still gets no type, as the
// test's "any" shows. add_param_facts then appends the other facts after "type", such as format,
// enum, default, description and bounds.
boost::json::object parameter_schema(const ops::Param& param) {
  boost::json::object schema;
  if (const char* type = schema_type(param.kind)) {
    if (param.nullable) {
      schema.emplace("type", texts({type, "null"}));
    } else {
      schema.emplace("type", type);
    }
  }
  add_param_facts(schema, param, "enum");
  return schema;
}

}  // namespace

// The names listed here match the three documents this file builds; "<operationId>" stands for any
// operation's input schema.
boost::json::object schema_names() {
  boost::json::object names;
  names.emplace("data", texts({"error", "pending_approval", "<operationId>"}));
  return names;
}

boost::json::object error_schema() {
  boost::json::object exit_code = typed("integer");
  // The allowed exit codes as an enum on an integer schema.
  exit_code.emplace("enum", boost::json::array{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 130});

  boost::json::object field_props;
  field_props.emplace("path", typed("string"));
  field_props.emplace("code", typed("string"));
  field_props.emplace("message", typed("string"));
  field_props.emplace("allowed", array_of(typed("string")));

  boost::json::object candidate_props;
  candidate_props.emplace("id", typed("string"));
  candidate_props.emplace("label", typed("string"));

  boost::json::object props;
  // The description contains a U+2026 ellipsis as a real character, which the test spells with an
  // escape.
  props.emplace("code", described("string",
                                  "Quenlor's error code, passed through; or the CLI's own "
                                  "(UNKNOWN_FLAG, MISSING_INPUT\u2026)."));
  props.emplace("message", typed("string"));
  props.emplace("exit_code", std::move(exit_code));
  props.emplace("retryable", typed("boolean"));
  props.emplace("retry_after", described("integer", "Seconds, with exit 8."));
  // Each entry of "fields" is an object with path, code, message and an "allowed" array of
  // strings.
  props.emplace("fields", array_of(object_of(std::move(field_props))));
  props.emplace("candidates", array_of(object_of(std::move(candidate_props))));
  props.emplace("request_id", typed("string"));
  props.emplace("docs_url", typed("string"));

  boost::json::object error = typed("object");
  // The inner error object requires four members; the others are optional.
  error.emplace("required", texts({"code", "message", "exit_code", "retryable"}));
  error.emplace("properties", std::move(props));

  // The outer document requires only "error" and wraps the object built above.
  boost::json::object schema = header("quenlor error (stderr)");
  schema.emplace("required", texts({"error"}));
  boost::json::object top_props;
  top_props.emplace("error", std::move(error));
  schema.emplace("properties", std::move(top_props));
  return schema;
}

boost::json::object pending_approval_schema() {
  boost::json::object status;
  // "status" is pinned with "const" rather than typed, so only the text "pending_approval"
  // matches.
  status.emplace("const", "pending_approval");
  boost::json::object ceremony;
  // "ceremony" is an enum without a "type", so its two texts are the only values.
  ceremony.emplace("enum", texts({"confirm", "fresh_sign_in"}));
  boost::json::object expires_at = typed("string");
  // "expires_at" is a string with the date-time format.
  expires_at.emplace("format", "date-time");

  boost::json::object props;
  props.emplace("status", std::move(status));
  props.emplace("approval_id", described("string", "Wait for it with `quenlor approvals wait <approval_id>`."));
  props.emplace("operation_id", typed("string"));
  props.emplace("ceremony", std::move(ceremony));
  props.emplace("approve_url", described("string", "Quenlor's page where the person approves."));
  props.emplace("expires_at", std::move(expires_at));
  props.emplace("reasons", array_of(typed("string")));

  boost::json::object schema = header("quenlor pending approval (stdout, exit 7)");
  // approve_url, expires_at and reasons are optional.
  schema.emplace("required", texts({"status", "approval_id", "operation_id", "ceremony"}));
  schema.emplace("properties", std::move(props));
  return schema;
}

// Properties follow the parameter order of the catalog. "required" lists only parameters for which
// needs_value holds. In the test, a parameter marked required that is nullable and has a default
// is not listed.
boost::json::object operation_input_schema(const ops::Operation& operation) {
  boost::json::object props;
  boost::json::array required;
  for (const auto& param : operation.params) {
    // A repeated name keeps its first position; the catalog never repeats one.
    props[param.name] = parameter_schema(param);
    if (needs_value(param)) required.emplace_back(param.name);
  }
  // The title is the operation id plus " input", e.g. "a.b input". "properties" and "required" are
  // always written, even empty, giving {} and [] for an operation with no parameters.
  boost::json::object schema = header(operation.id + " input");
  schema.emplace("properties", std::move(props));
  schema.emplace("required", std::move(required));
  return schema;
}

}  // namespace quenlor::cli::help
