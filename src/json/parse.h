#pragma once
// Reading a whole JSON text into a document tree.

#include <expected>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

namespace quenlor::json {

// One JSON value with only white space around it, or the error text with its
// " at line L column C".
std::expected<boost::json::value, std::string> parse(std::string_view text);

}  // namespace quenlor::json
