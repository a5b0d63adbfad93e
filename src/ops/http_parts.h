#pragma once
// The parts of one REST request of an operation, before anything is encoded for the wire.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "ops/enums.h"

namespace quenlor::ops {

using NameValue = std::pair<std::string, std::string>;

struct HttpParts {
  Method method = Method::unknown;
  // The path template with every hole replaced by its percent-encoded value, relative to the
  // API base.
  std::string path{};
  // Plain texts, in input order; the transport form-encodes the query and checks the headers.
  std::vector<NameValue> query{};
  std::vector<NameValue> headers{};
  // When present, a JSON object of the body fields in input order.
  std::optional<boost::json::value> body{};

  friend bool operator==(const HttpParts&, const HttpParts&) = default;
};

// The text a JSON value travels as in a path hole, a query value or a header value: a string's
// own text, any other value's compact JSON (25, 2.5, 3.0, true, null, [1,2]).
std::string text_form(const boost::json::value& value);

}  // namespace quenlor::ops
