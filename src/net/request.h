#pragma once
// The values the parts of the transport hand each other: one call of a catalog operation, the
// raw answer after the send loop, and the result of a call that succeeded.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "json/list_text.h"
#include "ops/operation.h"
#include "output/pending.h"

namespace quenlor::net {

// A (name, value) pair of texts: a query pair or a request header.
using NameValue = std::pair<std::string, std::string>;

// One call of one catalog operation. The executor reads it and never changes it.
struct Request {
  // No extra headers, no idempotency key and no pinned revision; callers set those directly.
  Request(std::string operation, boost::json::object fields)
      : operation_id(std::move(operation)), input(std::move(fields)) {}

  std::string operation_id;                    // such as "clients.listClients"
  boost::json::object input;                   // field name to value, in the order given
  std::vector<NameValue> headers;              // extra request headers, sent in this order
  std::optional<std::string> idempotency_key;  // the caller's key
  std::optional<std::uint32_t> revision;       // an agent-catalog revision pinned by the caller
  // For a list printed record by record: a 2xx answer of the REST road that is a list page
  // comes back as its text (checked, not built into a tree).
  bool list_as_text = false;
};

// An answer after the send loop's retries.
struct RawResponse {
  std::uint16_t status = 0;
  std::string content_type;               // empty when absent or not printable
  std::optional<std::string> request_id;  // the "x-request-id" header
  std::string body;                       // read whole
};

// What a successful call gave: the operation's JSON result, or a request for a person's approval
// (only an agent's write becomes one), or a list page as its text (only when the request asked
// for it).
using Outcome = std::variant<boost::json::value, PendingApproval, json::ListText>;

// The result of `Executor::execute`: the outcome, the key the call carried (none when it carried
// none), and the operation it ran with.
struct Executed {
  Outcome outcome;
  std::optional<std::string> idempotency_key;
  ops::SharedOperation operation;
};

}  // namespace quenlor::net
