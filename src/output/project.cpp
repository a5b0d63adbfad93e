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
void add_path(boost::json::object& into, const boost::json::object& source, std::string_view path) {
  // First find what the path reaches, and after how many names.
  std::size_t names = 0;
  const boost::json::value* reached = nullptr;
  {
    const boost::json::object* from = &source;
    std::string_view rest = path;
    while (reached == nullptr) {
      const bool last = rest.find('.') == std::string_view::npos;
      const boost::json::value* member = from->if_contains(next_name(rest));
      if (member == nullptr) return;
      ++names;
      if (last || member->is_null()) {
        reached = member;
      } else if (member->is_object()) {
        from = &member->get_object();
      } else {
        return;
      }
    }
  }

  // Then place it. Members already placed by earlier paths are reused, so paths that share a
  // prefix all survive; new members go to the end.
  boost::json::object* target = &into;
  for (; names > 1; --names) {
    const std::string_view name = next_name(path);
    auto found = target->find(name);
    if (found == target->end()) found = target->emplace(name, boost::json::object()).first;
    if (!found->value().is_object()) return;
    target = &found->value().get_object();
  }
  (*target)[next_name(path)] = *reached;
}

boost::json::array project_each(const boost::json::array& records, const Projection& projection) {
  boost::json::array out;
  out.reserve(records.size());
  for (const auto& record : records) out.push_back(project(record, projection));
  return out;
}

}  // namespace

boost::json::value project(const boost::json::value& value, const Projection& paths) {
  const auto* source = value.if_object();
  if (source == nullptr) return value;
  boost::json::object out;
  for (const auto& path : paths) add_path(out, *source, path);
  return out;
}

boost::json::value project_payload(const boost::json::value& value, bool is_list,
                                   const Projection& projection) {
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
