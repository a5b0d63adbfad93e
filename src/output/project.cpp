// The `--fields` projection.

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "json/access.h"
#include "output/render.h"

namespace quenlor::render {

namespace {

// The next member name of a dotted path, taken off its front.
std::string_view next_name(std::string_view& path) {
  const std::size_t dot = path.find('.');
  const std::string_view name = path.substr(0, dot);
  path.remove_prefix(dot == std::string_view::npos ? path.size() : dot + 1);
  return name;
}

// Copies into `into` the member of `source` that `path` reaches, under the same chain of
// member names. The walk stops at the end of the path or at a null; it gives nothing when a
// member is missing or when it would have to enter anything but an object.
void add_path(boost::json::object& into, const boost::json::value& source, std::string_view path) {
  const json::PathReach reach = json::follow_path(source, path);
  if (!reach.whole && !reach.value->is_null()) return;

  // Members already placed by earlier paths are reused, so paths that share a
  // prefix all survive; new members go to the end.
  boost::json::object* target = &into;
  for (std::size_t names = reach.names; names > 1; --names) {
    const std::string_view name = next_name(path);
    auto found = target->find(name);
    if (found == target->end()) found = target->emplace(name, boost::json::object()).first;
    if (!found->value().is_object()) return;
    target = &found->value().get_object();
  }
  (*target)[next_name(path)] = *reach.value;
}

boost::json::array project_each(const boost::json::array& records, const Projection& projection) {
  boost::json::array out;
  out.reserve(records.size());
  for (const auto& record : records) out.push_back(project(record, projection));
  return out;
}

}  // namespace

boost::json::value project(const boost::json::value& value, const Projection& paths) {
  if (!value.is_object()) return value;
  boost::json::object out;
  for (const auto& path : paths) add_path(out, value, path);
  return out;
}

boost::json::value project_payload(const boost::json::value& value, bool is_list, const Projection& projection) {
  if (projection.empty()) return value;
  if (!is_list) return project(value, projection);
  if (const auto* records = value.if_array()) return project_each(*records, projection);
  if (json::array_member(value, "data") == nullptr) return value;
  const boost::json::object& list = value.get_object();
  boost::json::object out;
  out.reserve(list.size());
  for (const auto& member : list) {
    if (member.key() == "data") {
      out.emplace(member.key(), project_each(member.value().get_array(), projection));
    } else {
      out.emplace(member.key(), member.value());
    }
  }
  return out;
}

std::span<const boost::json::value> items(const boost::json::value& value) {
  const boost::json::array* records = value.if_array();
  if (records == nullptr) records = json::array_member(value, "data");
  if (records == nullptr) return {};
  return {records->data(), records->size()};
}

}  // namespace quenlor::render
