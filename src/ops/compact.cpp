/*
 * Builds an operation's compact catalog entry from its description: listed parameters and JSON
 * body fields become objects with short keys, and agent facts are copied under short keys.
 * operation drives the work, and for each field param takes the kind from the whole schema, so a
 * union with a null branch marks it nullable, while allowed values, format, bounds and default
 * come from the effective schema. The effective schema is the union's single non-null branch, or
 * the schema itself. CatalogDescription wraps a description, reading through its "entry" member
 * when present, for the operation id, revision and input schema.
 */
#include "ops/compact.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include <boost/json/array.hpp>

#include "json/access.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace quenlor::ops {

using boost::json::array;
using boost::json::object;
using boost::json::value;
using json::array_member;
using json::member;
using json::object_member;
using json::string_member;

// When v has an "entry" member, every read goes through that member instead of v. Only a pointer
// is kept, so v must outlive the object.
CatalogDescription::CatalogDescription(const boost::json::value& v) : value_(&v) {
  if (const auto* inner = member(v, "entry")) value_ = inner;
}

std::optional<std::string_view> CatalogDescription::operation_id() const {
  if (const auto* id = string_member(*value_, "operationId")) return std::string_view(*id);
  return std::nullopt;
}

std::optional<std::uint64_t> CatalogDescription::revision() const {
  if (const auto* r = member(*value_, "revision")) return json::non_negative_integer(*r);
  return std::nullopt;
}

bool CatalogDescription::has_input_schema() const { return member(*value_, "inputSchema") != nullptr; }

namespace compact {
namespace {

constexpr std::size_t max_summary_chars = 200;

// An object whose "type" is the string "null": the branch of a union that admits null.
bool is_null_branch(const value& schema) {
  const auto* type = string_member(schema, "type");
  return type && *type == "null";
}

// The kind of a union ("anyOf" or "oneOf"): the one kind its branches share, null branches aside,
// neighbours of the same kind counted once; "json" when they do not agree.
SchemaKind union_kind(const array& branches) {
  // For anyOf of a string type and a null type, the kinds list is ["string"] and nullable is true,
  // giving {"string", true}; two string consts also collapse to "string".
  bool nullable = false;
  std::vector<std::string_view> kinds;
  for (const auto& branch : branches) {
    if (is_null_branch(branch)) nullable = true;
    const std::string_view k = kind(branch).word;
    // Only adjacent repeats are collapsed, so string, integer, string leaves three entries and the
    // union comes out as json.
    if (k == "null" || (!kinds.empty() && kinds.back() == k)) continue;
    kinds.push_back(k);
  }
  return {kinds.size() == 1 ? kinds.front() : "json", nullable};
}

// The union of `schema` ("anyOf", else "oneOf") when it is an array.
const array* union_of(const value& schema) {
  const auto* branches = array_member(schema, "anyOf");
  return branches ? branches : array_member(schema, "oneOf");
}

// The schema that describes a parameter's values: the one branch of a union that is not null
// ({"anyOf": [S, {"type": "null"}]} describes S), else the schema itself.
const value& effective_schema(const value& schema) {
  // anyOf is tried first; a union with several non-null branches, or none, falls through to oneOf
  // and then to the schema itself.
  for (const char* key : {"anyOf", "oneOf"}) {
    const auto* branches = array_member(schema, key);
    if (!branches) continue;
    const value* only = nullptr;
    std::size_t count = 0;
    for (const auto& branch : *branches) {
      if (!is_null_branch(branch)) only = &branch, ++count;
    }
    if (count == 1) return *only;
  }
  return schema;
}

// The allowed values: the strings of "enum", or the string consts of a union's branches
// ({"anyOf": [{"const": "a"}, {"const": "b"}, {"type": "null"}]} allows a and b).
array allowed_values(const value& schema) {
  array allowed;
  if (const auto* words = array_member(schema, "enum")) {
    for (const auto& w : *words) {
      if (w.is_string()) allowed.push_back(w);
    }
    return allowed;
  }
  // Any enum wins, even one without strings, which gives an empty list. Otherwise a branch that is
  // not an object, or a non-null branch without a string const, voids the whole list, so a union
  // that is only partly constant allows nothing.
  const value* branches = member(schema, "anyOf");
  if (!branches) branches = member(schema, "oneOf");
  if (!branches || !branches->is_array()) return {};
  for (const auto& branch : branches->get_array()) {
    if (!branch.is_object()) return {};
    if (is_null_branch(branch)) continue;
    const auto* constant = string_member(branch, "const");
    if (!constant) return {};
    allowed.push_back(*constant);
  }
  return allowed;
}

// The schema of the "application/json" content of a request body, or null.
const value* json_body_schema(const value& request_body) {
  const auto* content = object_member(request_body, "content");
  const auto* json_content = content ? content->if_contains("application/json") : nullptr;
  return json_content ? member(*json_content, "schema") : nullptr;
}

bool has_param(const array& params, std::string_view name, std::string_view location) {
  for (const auto& p : params) {
    // Relies on every entry carrying string "n" and "in" members, which each object built by param
    // has.
    if (*string_member(p, "n") == name && *string_member(p, "in") == location) return true;
  }
  return false;
}

// Agent facts copied from the description, member name to compact key, in the compact order.
constexpr std::pair<const char*, const char*> agent_members[] = {
    {"toolName", "tool"},    {"revision", "rev"},       {"risk", "risk"},          {"approval", "approval"},
    {"idempotency", "idem"}, {"executionMode", "exec"}, {"outputStrategy", "out"},
};

object agent_facts(const value& description) {
  object agent;
  for (const auto& [from, to] : agent_members) {
    const auto* v = member(description, from);
    // Null members are skipped like absent ones; minimumApproval follows the table members and is
    // copied only when it is a string.
    if (v && !v->is_null()) agent.emplace(to, *v);
  }
  if (const auto* minimum = string_member(description, "minimumApproval")) {
    agent.emplace("minApproval", *minimum);
  }
  return agent;
}

}  // namespace

// Keeps the first sentence, up to and including the first period followed by a space, then trims
// it. "Get a client. Returns it." gives "Get a client."; a first sentence of 250 characters gives
// its first 199 characters plus an ellipsis, 200 in all.
std::string summary(std::string_view text) {
  std::string_view s = unicode::trim(text);
  if (const auto cut = s.find(". "); cut != std::string_view::npos) s = s.substr(0, cut + 1);
  s = unicode::trim(s);
  if (unicode::scalar_count(s) <= max_summary_chars) return std::string(s);
  std::string shortened(unicode::first_scalars(s, max_summary_chars - 1));
  shortened += "\u2026";
  return shortened;
}

// The checks run in order: any enum means string whatever its values, then the JSON type of a
// const, then a known type word, then a union. A null const, or a schema that is not an object or
// matches nothing, ends as json.
SchemaKind kind(const value& schema) {
  const auto* o = schema.if_object();
  if (!o) return {"json", false};
  if (o->contains("enum")) return {"string", false};
  if (const auto* constant = o->if_contains("const")) {
    if (constant->is_bool()) return {"boolean", false};
    if (constant->is_int64() || constant->is_uint64()) return {"integer", false};
    if (constant->is_double()) return {"number", false};
    if (constant->is_string()) return {"string", false};
  }
  if (const auto* type = string_member(schema, "type")) {
    if (*type == "null") return {"null", true};
    for (std::string_view word : {"array", "string", "number", "object", "integer", "boolean"}) {
      if (*type == word) return {word, false};
    }
  }
  if (const auto* branches = union_of(schema)) return union_kind(*branches);
  return {"json", false};
}

object param(std::string_view name, std::string_view location, bool required, const value& schema,
             std::optional<std::string_view> description) {
  const SchemaKind k = kind(schema);
  const value& effective = effective_schema(schema);

  object p;
  p.emplace("n", name);
  p.emplace("in", location);
  p.emplace("t", k.word);
  if (required) p.emplace("req", true);
  if (k.nullable) p.emplace("null", true);
  // Allowed values, format, bounds and default are read from the effective schema. A union of two
  // consts plus null has two non-null branches, so the effective schema is the union itself and
  // allowed_values reads its branches.
  if (array allowed = allowed_values(effective); !allowed.empty()) p.emplace("enum", std::move(allowed));
  if (const auto* format = string_member(effective, "format")) p.emplace("fmt", *format);
  for (const auto& [from, to] : {std::pair{"minimum", "min"}, std::pair{"maximum", "max"},
                                 std::pair{"minLength", "minLen"}, std::pair{"maxLength", "maxLen"}}) {
    const auto* bound = member(effective, from);
    // Bounds that are not numbers are dropped; the rest are stored as doubles whatever their JSON
    // number type.
    if (bound && bound->is_number()) p.emplace(to, bound->to_number<double>());
  }
  const auto* def = member(effective, "default");
  if (!def) def = member(schema, "default");
  if (def) p.emplace("def", *def);
  // A description passed in, such as a listed parameter's own text, wins over the schema's
  // description.
  if (!description) {
    if (const auto* d = string_member(effective, "description")) description = *d;
  }
  if (description) {
    if (std::string d = summary(*description); !d.empty()) p.emplace("d", std::move(d));
  }
  return p;
}

object operation(const CatalogDescription& description, std::string_view id, std::string_view method,
                 std::string_view path) {
  const value& d = description.value();
  // Without inputSchema, input refers to this null value, so every member lookup on it finds
  // nothing and the texts fall back to the description itself.
  const value no_schema;
  const value* input_schema = member(d, "inputSchema");
  const value& input = input_schema ? *input_schema : no_schema;

  // Texts.
  std::string_view summary_source = id;
  if (const auto* s = string_member(input, "summary")) {
    summary_source = *s;
  } else if (const auto* name = string_member(d, "name")) {
    summary_source = *name;
  }
  std::string_view about;
  if (const auto* a = string_member(input, "description")) {
    about = unicode::trim(*a);
  } else if (const auto* inherited = string_member(d, "description")) {
    about = unicode::trim(*inherited);
  }

  // Parameters: path, query and header ones first, then the fields of a JSON body.
  array params;
  if (const auto* items = array_member(input, "parameters")) {
    for (const auto& item : *items) {
      const auto* name = string_member(item, "name");
      if (!name) continue;
      const auto* in = string_member(item, "in");
      const std::string_view location = in ? std::string_view(*in) : "query";
      const auto* required = member(item, "required");
      // A path parameter is always required, whatever it says; another is required only when
      // "required" is the boolean true, and one with no "in" counts as a query parameter.
      const bool is_required = location == "path" || (required && required->is_bool() && required->get_bool());
      const auto* schema = member(item, "schema");
      const auto* text = string_member(item, "description");
      params.push_back(param(*name, location, is_required, schema ? *schema : no_schema,
                             text ? std::optional<std::string_view>(*text) : std::nullopt));
    }
  }
  const auto* request_body = member(input, "requestBody");
  const value* body_schema = request_body ? json_body_schema(*request_body) : nullptr;
  if (body_schema) {
    const auto* required = array_member(*body_schema, "required");
    const auto is_required = [&](std::string_view field) {
      if (!required) return false;
      for (const auto& r : *required) {
        if (r.is_string() && r.get_string() == field) return true;
      }
      return false;
    };
    if (const auto* properties = object_member(*body_schema, "properties")) {
      // Body fields follow the listed parameters in the properties' order, so a name may appear
      // twice with different locations.
      for (const auto& [field, schema] : *properties) {
        params.push_back(param(field, "body", is_required(field), schema, std::nullopt));
      }
    }
  }

  object o;
  o.emplace("id", id);
  o.emplace("summary", summary(summary_source));
  // about is left out when empty or when it equals the untrimmed text the summary was made from.
  if (!about.empty() && about != summary_source) o.emplace("about", about);
  o.emplace("method", method);
  o.emplace("path", path);
  if (const auto* cls = string_member(d, "operationClass")) {
    o.emplace("class", *cls);
  } else {
    o.emplace("class", method == "GET" ? "read" : "write");
  }
  // A cursor query parameter takes precedence over a page query parameter.
  o.emplace("page", has_param(params, "cursor", "query") ? "cursor"
                    : has_param(params, "page", "query") ? "page"
                                                         : "none");
  if (request_body) {
    // A request body without a JSON schema that has properties, including one with no JSON content
    // at all, is marked raw.
    const bool fields =
        body_schema && body_schema->is_object() && body_schema->get_object().contains("properties");
    o.emplace("body", fields ? "fields" : "raw");
  }
  o.emplace("params", std::move(params));
  o.emplace("agent", agent_facts(d));
  return o;
}

}  // namespace compact
}  // namespace quenlor::ops
