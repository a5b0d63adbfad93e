#pragma once
// One operation of the service's API as the catalog describes it: its id and texts, its REST
// route, its class and paging, its parameters and its agent facts. Read once from its compact
// JSON entry and shared from then on; never changed.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "json/record.h"
#include "ops/agent_entry.h"
#include "ops/enums.h"
#include "ops/http_parts.h"
#include "ops/input_problem.h"
#include "ops/param.h"

namespace quenlor::ops {

struct Operation;
using SharedOperation = std::shared_ptr<const Operation>;

// The inputs of one call: field name to JSON value, in the order they were given.
using Inputs = boost::json::object;

struct Operation {
  std::string id{};                    // area "." camelCase name, e.g. clients.getClient
  std::string summary{};               // one line for lists and help
  std::optional<std::string> about{};  // longer description
  Method method = Method::unknown;     // of the REST route
  std::string path{};                  // route template below the API base: /clients/{clientId}
  Class class_ = Class::unknown;       // "class"
  Page page = Page::unknown;           // paging style
  std::optional<Body> body{};          // none when the operation sends no body kind
  std::vector<Param> params{};         // in catalog order
  std::optional<AgentEntry> agent{};   // none when the operation is not open to agents

  // One compact entry from its JSON text (only white space may follow it; errors end with
  // " at line L column C") or from a document value. The error is the reader's text.
  static std::expected<SharedOperation, std::string> from_json(std::string_view text);
  static std::expected<SharedOperation, std::string> from_json(const boost::json::value& value);

  // The compact object in declared key order, absent values left out. Reading it back with
  // `from_json` gives an equal operation.
  boost::json::object to_value() const;

  // The parameter with exactly this name (the first, in catalog order), or null.
  const Param* param(std::string_view name) const;

  // Turns a typed text into the JSON value of the field `name`, checked against its parameter:
  // a literal null where accepted, the allowed values, the kind, the bounds, the length in
  // characters and the format.
  std::expected<boost::json::value, InputProblem> coerce(std::string_view name, std::string_view text) const;

  // The required fields without a default that `inputs` lacks, in catalog order. A field given
  // as null counts as given.
  std::vector<std::string_view> missing(const Inputs& inputs) const;

  // The REST request of a call: method, path with its holes filled and encoded, query pairs,
  // header pairs and body.
  std::expected<HttpParts, InputProblem> http_parts(const Inputs& inputs) const;

  // The inputs of the page after the one `answer` answered, or none when no page is left.
  std::optional<Inputs> next_page(const Inputs& inputs, const boost::json::value& answer) const;

  static const json::RecordLayout& json_layout();
  friend bool operator==(const Operation&, const Operation&) = default;
};

}  // namespace quenlor::ops
