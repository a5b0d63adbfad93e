#include "json/access.h"

namespace quenlor::json {

const boost::json::value* member(const boost::json::value& value, std::string_view key) {
  const auto* object = value.if_object();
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

std::optional<std::uint64_t> non_negative_integer(const boost::json::value& value) {
  if (value.is_uint64()) return value.get_uint64();
  if (value.is_int64() && value.get_int64() >= 0) return static_cast<std::uint64_t>(value.get_int64());
  return std::nullopt;
}

}  // namespace quenlor::json
