// Building the REST request of a call from its inputs.

#include "ops/http_parts.h"

#include <algorithm>

#include <fmt/format.h>

#include "json/writer.h"
#include "ops/operation.h"
#include "ops/path_encoding.h"

namespace quenlor::ops {

namespace {

using Names = std::vector<std::string_view>;

bool contains(const Names& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The names of the operation's parameters at one location, in parameter order.
Names names_at(const Operation& op, Location location) {
  Names names;
  for (const auto& p : op.params) {
    if (p.location == location) names.push_back(p.name);
  }
  return names;
}

std::string_view key_text(boost::json::string_view key) { return {key.data(), key.size()}; }

// Fills the holes of the path template from the inputs, percent-encoding each value, and
// records the names it used.
std::expected<std::string, InputProblem> fill_path(const Operation& op, const Inputs& inputs, Names& used) {
  const std::string_view tmpl = op.path;
  std::string path;
  path.reserve(tmpl.size() + 40);
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = tmpl.find('{', pos);
    if (open == std::string_view::npos) {
      path.append(tmpl.substr(pos));
      break;
    }
    path.append(tmpl.substr(pos, open - pos));
    // An unclosed hole takes the rest of the template as its name.
    const std::size_t close = tmpl.find('}', open + 1);
    const std::string_view name =
        close == std::string_view::npos ? tmpl.substr(open + 1) : tmpl.substr(open + 1, close - open - 1);
    const boost::json::value* value = inputs.if_contains(name);
    if (value == nullptr || value->is_null()) {
      return std::unexpected(
          InputProblem(op.id, name, ProblemKind::missing, fmt::format("{} needs {}.", op.id, name)));
    }
    const std::string text = text_form(*value);
    // These would change which resource the path names.
    if (text.empty() || text == "." || text == "..") {
      return std::unexpected(
          InputProblem(op.id, name, ProblemKind::invalid_value, fmt::format("{} can't be {}.", name, text)));
    }
    append_path_segment_encoded(path, text);
    used.push_back(name);
    if (close == std::string_view::npos) break;
    pos = close + 1;
  }
  return path;
}

void add_query(std::vector<NameValue>& query, std::string_view name, const boost::json::value& value) {
  if (value.is_array()) {
    for (const auto& element : value.get_array()) query.emplace_back(name, text_form(element));
  } else {
    query.emplace_back(name, text_form(value));
  }
}

}  // namespace

std::string text_form(const boost::json::value& value) {
  if (value.is_string()) return std::string(key_text(value.get_string()));
  return json::to_text(value);
}

std::expected<HttpParts, InputProblem> Operation::http_parts(const Inputs& inputs) const {
  if (method == Method::unknown || path.empty()) {
    return std::unexpected(InputProblem(
        id, std::nullopt, ProblemKind::invalid_value,
        fmt::format("{} has no API route in this version of quenlor; update quenlor to run it.", id)));
  }

  HttpParts parts;
  parts.method = method;
  Names used;
  auto filled = fill_path(*this, inputs, used);
  if (!filled) return std::unexpected(std::move(filled.error()));
  parts.path = std::move(*filled);

  const Names header_names = names_at(*this, Location::header);
  const Names query_names = names_at(*this, Location::query);
  // Inputs that are no query or header parameter go to the query only for a bodiless read or
  // delete; otherwise to the body.
  const bool leftovers_to_query = (method == Method::GET || method == Method::DELETE) && !body;

  boost::json::object body_fields;
  for (const auto& member : inputs) {
    const std::string_view name = key_text(member.key());
    const boost::json::value& value = member.value();
    if (contains(used, name)) continue;
    if (contains(header_names, name)) {
      if (!value.is_null()) parts.headers.emplace_back(name, text_form(value));
    } else if (leftovers_to_query || contains(query_names, name)) {
      if (!value.is_null()) add_query(parts.query, name, value);
    } else {
      body_fields.emplace(member.key(), value);
    }
  }
  if (body || !body_fields.empty()) parts.body = std::move(body_fields);
  return parts;
}

}  // namespace quenlor::ops
