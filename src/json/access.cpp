/*
 * Lookups into parsed JSON that return null instead of throwing when a member is missing or has
 * another type. The typed lookups go through `member`. `follow_path` walks a dotted path name by
 * name, and `at_path` keeps its end only when every name was followed.
 */
#include "json/access.h"

namespace quenlor::json {

const boost::json::value* member(const boost::json::value& value, std::string_view key) {
  const auto* object = value.if_object();
  // A value that is not an object answers null, just as a missing key does.
  return object ? object->if_contains(key) : nullptr;
}

const boost::json::string* string_member(const boost::json::value& value, std::string_view key) {
  const auto* m = member(value, key);
  return m ? m->if_string() : nullptr;
}

const boost::json::object* object_member(const boost::json::value& value, std::string_view key) {
  const auto* m = member(value, key);
  return m ? m->if_object() : nullptr;
}

const boost::json::array* array_member(const boost::json::value& value, std::string_view key) {
  const auto* m = member(value, key);
  return m ? m->if_array() : nullptr;
}

PathReach follow_path(const boost::json::value& from, std::string_view path) {
  // Starts at `from` with no names followed; `whole` stays false unless the last name is reached.
  PathReach reach{&from, 0, false};
  while (true) {
    const std::size_t dot = path.find('.');
    // When no dot remains, `substr(0, npos)` is the rest of the path, that is, the last name.
    const boost::json::value* next = member(*reach.value, path.substr(0, dot));
    // Stops at the first step that is missing or not an object and keeps the last value reached;
    // "a.x.c" stops at "a" with one name followed.
    if (next == nullptr) return reach;
    reach.value = next;
    ++reach.names;
    if (dot == std::string_view::npos) {
      reach.whole = true;
      return reach;
    }
    // A trailing dot leaves an empty name, which is looked up as the key ""; "a.b.c." follows
    // three names and then fails on "".
    path.remove_prefix(dot + 1);
  }
}

const boost::json::value* at_path(const boost::json::value& from, std::string_view path) {
  const PathReach reach = follow_path(from, path);
  return reach.whole ? reach.value : nullptr;
}

std::optional<std::uint64_t> non_negative_integer(const boost::json::value& value) {
  if (value.is_uint64()) return value.get_uint64();
  // Non-negative integers may be held as either int64 or uint64, so both are accepted; negatives,
  // doubles and strings are not.
  if (value.is_int64() && value.get_int64() >= 0) return static_cast<std::uint64_t>(value.get_int64());
  return std::nullopt;
}

}  // namespace quenlor::json
