/*
 * Wraps build_tree in std::expected, turning its false result and error text into an unexpected
 * value.
 */
#include "json/parse.h"

#include "json/tree.h"

namespace quenlor::json {

std::expected<boost::json::value, std::string> parse(std::string_view text) {
  boost::json::value value;
  std::string error;
  if (!build_tree(text, value, error)) return std::unexpected(std::move(error));
  return value;
}

}  // namespace quenlor::json
