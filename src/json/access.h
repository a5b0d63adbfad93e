#pragma once
// Small lookups into document trees for code that reads loosely shaped JSON (the service's own
// descriptions): a member of the wrong type counts as absent.

#include <cstddef>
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

// How far a dotted path goes into a value. A dotted path is member names joined by '.', each
// used exactly as given (an empty name included); it never enters an array.
struct PathReach {
  const boost::json::value* value;  // the last value reached; the start when no name was followed
  std::size_t names;                // how many of the path's names were followed
  bool whole;                       // every name was followed: `value` is what the path names
};

// Follows the names of `path` from `from` while each step is an object that holds the next name.
PathReach follow_path(const boost::json::value& from, std::string_view path);

// The value that the dotted `path` names inside `from`, or null when a step meets a missing
// member or anything but an object.
const boost::json::value* at_path(const boost::json::value& from, std::string_view path);

// A JSON number held as an unsigned integer: 3 is one; 3.0, -1 and "3" are not.
std::optional<std::uint64_t> non_negative_integer(const boost::json::value& value);

}  // namespace quenlor::json
