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
#include "ops/param.h"

namespace quenlor::ops {

struct Operation;
using SharedOperation = std::shared_ptr<const Operation>;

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

  static const json::RecordSpec& json_spec();
  friend bool operator==(const Operation&, const Operation&) = default;
};

}  // namespace quenlor::ops
