#pragma once
// One MCP exchange with the service's endpoint: JSON-RPC 2.0 over one HTTP POST, without a
// session. The client never initialises or lists tools; every request carries its protocol
// version and client facts in the "_meta" block of its params, and its method and name in
// routing headers. The answer is one JSON message or an event stream.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "net/request.h"
#include "failures/failure.h"
#include "platform/http_message.h"

namespace quenlor::net::mcp {

// The protocol version sent in the "_meta" block and the mcp-protocol-version header.
inline constexpr std::string_view protocol_version = "2026-07-28";

// The header form of a name: ASCII letters, digits and "-", ".", "_", "~" stay; every other byte
// of its UTF-8 form becomes "%" and two upper-case hexadecimal digits.
std::string encode_name(std::string_view name);

// The name a request is routed by: the params' "name" when it has one (empty unless it is a
// non-empty string), else their "uri" (the same rule). Empty when neither is there.
std::string call_name(const boost::json::object& params);

// The compact JSON text of the request {"jsonrpc": "2.0", "id", "method", "params"}, where the
// params get the client's "_meta" block: in the place of an existing "_meta", else last.
std::string request_body(std::uint64_t id, std::string_view method, boost::json::object params);

// The HTTP request of one attempt, all but the authorization header: POST `url` with accept,
// content-type, mcp-protocol-version, mcp-method and mcp-name (sent even when empty), and `body`.
platform::HttpRequest attempt(std::string url, std::string_view method, std::string_view name, std::string body);

// The JSON-RPC result in the answer to the request `id` (null when the message has none), or
// the failure the answer stands for: the service is unavailable (5xx), the message holds a
// JSON-RPC error, the endpoint refused the request (4xx), or no message was found. An event
// stream is read line by line, each "data:" line alone, and the first object answering `id` is
// the message; a plain JSON answer is the message whatever its id.
std::expected<boost::json::value, Failure> read_message(const RawResponse& answer, std::uint64_t id);

}  // namespace quenlor::net::mcp
