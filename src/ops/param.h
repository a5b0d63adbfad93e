#pragma once
// One input field of an operation, as the catalog describes it.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "json/record.h"
#include "ops/enums.h"

namespace quenlor::ops {

struct Param {
  std::string name{};                        // "n": the field's name, e.g. clientId
  Location location = Location::unknown;     // "in": where the value travels
  Kind kind = Kind::unknown;                 // "t": the value's type
  bool required = false;                     // "req": the operation needs this field
  bool nullable = false;                     // "null": a literal null is accepted
  std::vector<std::string> allowed{};        // "enum": the accepted values, in catalog order
  std::optional<std::string> format{};       // "fmt": uuid, date-time, date, email, uri, ...
  std::optional<double> min{};               // "min": the lowest accepted number
  std::optional<double> max{};               // "max": the highest accepted number
  std::optional<double> min_len{};           // "minLen": the fewest characters accepted
  std::optional<double> max_len{};           // "maxLen": the most characters accepted
  std::optional<boost::json::value> def{};   // "def": the default, kept exactly as written
  std::optional<std::string> description{};  // "d"

  // One record from its JSON text (only white space may follow it) or from a document value.
  static std::expected<Param, std::string> from_json(std::string_view text);
  static std::expected<Param, std::string> from_json(const boost::json::value& value);

  // The compact object: keys in declared order, absent and false values left out.
  boost::json::object to_value() const;

  static const json::RecordLayout& json_layout();
  friend bool operator==(const Param&, const Param&) = default;
};

}  // namespace quenlor::ops
