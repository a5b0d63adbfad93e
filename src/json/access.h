#pragma once
// Small lookups into document trees for code that reads loosely shaped JSON (the service's own
// descriptions): a member of the wrong type counts as absent.

#include <cstdint>
#include <optional>
#include <string_view>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>
#include <boost/json/value.hpp>

namespace quenlor::json {

// The member `key` of `value` when `value` is an object that has it, else null.
const boost::json::value* member(const boost::json::value& value, std::string_view key);

// The member `key` when it holds that type, else null.
const boost::json::string* string_member(const boost::json::value& value, std::string_view key);
const boost::json::object* object_member(const boost::json::value& value, std::string_view key);
const boost::json::array* array_member(const boost::json::value& value, std::string_view key);

// A JSON number held as an unsigned integer: 3 is one; 3.0, -1 and "3" are not.
std::optional<std::uint64_t> non_negative_integer(const boost::json::value& value);

}  // namespace quenlor::json
