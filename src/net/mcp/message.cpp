// Building MCP requests and reading their answers.

#include "net/mcp/message.h"

#include <utility>

#include <fmt/format.h>

#include "base/version.h"
#include "json/access.h"
#include "json/parse.h"
#include "json/writer.h"
#include "net/network_failure.h"
#include "ops/path_encoding.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace quenlor::net::mcp {
namespace {

// The client's facts in every request's params.
boost::json::object meta() {
  boost::json::object info;
  info.emplace("name", "quenlor");
  info.emplace("version", base::program_version);
  boost::json::object block;
  block.emplace("io.modelcontextprotocol/protocolVersion", protocol_version);
  block.emplace("io.modelcontextprotocol/clientCapabilities", boost::json::object());
  block.emplace("io.modelcontextprotocol/clientInfo", std::move(info));
  return block;
}

// The text of the member `key` when it is a non-empty string, else empty.
std::string non_empty_text(const boost::json::object& params, std::string_view key) {
  const auto* value = params.if_contains(key);
  if (value == nullptr || !value->is_string()) return {};
  return std::string(value->get_string());
}

// The first "data:" line of an event stream whose JSON is an object answering `id`. Lines end
// at LF (a CR right before it goes with it); each data line is parsed on its own, so data split
// over several lines never matches.
std::optional<boost::json::value> find_in_events(std::string_view text, std::uint64_t id) {
  constexpr std::string_view data_field = "data:";
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with(data_field)) continue;
    auto value = json::parse(unicode::trim(line.substr(data_field.size())));
    if (!value || !value->is_object()) continue;
    const auto* message_id = json::member(*value, "id");
    if (message_id != nullptr && json::non_negative_integer(*message_id) == id) return std::move(*value);
  }
  return std::nullopt;
}

}  // namespace

std::string encode_name(std::string_view name) {
  // The same rule as a value placed in one path segment: every byte outside A-Z a-z 0-9 - . _ ~
  // as %XX, byte by byte.
  std::string out;
  out.reserve(name.size());
  ops::append_path_segment_encoded(out, name);
  return out;
}

std::string call_name(const boost::json::object& params) {
  if (params.contains("name")) return non_empty_text(params, "name");
  return non_empty_text(params, "uri");
}

std::string request_body(std::uint64_t id, std::string_view method, boost::json::object params) {
  params["_meta"] = meta();
  boost::json::object request;
  request.emplace("jsonrpc", "2.0");
  request.emplace("id", id);
  request.emplace("method", method);
  request.emplace("params", std::move(params));
  return json::to_text(request);
}

platform::HttpRequest attempt(std::string url, std::string_view method, std::string_view name, std::string body) {
  platform::HttpRequest request("POST", std::move(url));
  request.header("accept", "application/json, text/event-stream");
  request.header("content-type", "application/json");
  request.header("mcp-protocol-version", std::string(protocol_version));
  request.header("mcp-method", std::string(method));
  request.header("mcp-name", encode_name(name));
  request.body = std::move(body);
  return request;
}

std::expected<boost::json::value, Failure> read_message(const RawResponse& answer, std::uint64_t id) {
  if (answer.status >= 500) {
    Failure failure("SERVICE_UNAVAILABLE", fmt::format("Quenlor is unavailable (HTTP {}).", answer.status));
    failure.request_id = answer.request_id;
    return std::unexpected(std::move(failure));
  }

  const std::string text = unicode::lossy_utf8(answer.body);
  std::optional<boost::json::value> message;
  if (answer.content_type.starts_with("text/event-stream")) {
    message = find_in_events(text, id);
  } else if (auto parsed = json::parse(text)) {
    message = std::move(*parsed);
  }
  if (!message) {
    return std::unexpected(protocol_error(
        fmt::format("The MCP endpoint answered HTTP {} without a JSON-RPC message.", answer.status)));
  }

  if (const auto* error = json::member(*message, "error")) {
    const auto* words = json::string_member(*error, "message");
    return std::unexpected(protocol_error(words != nullptr ? std::string(*words) : "The MCP request failed."));
  }
  if (answer.status >= 400) {
    return std::unexpected(
        protocol_error(fmt::format("The MCP endpoint refused the request (HTTP {}).", answer.status)));
  }
  const auto* result = json::member(*message, "result");
  return result != nullptr ? *result : boost::json::value(nullptr);
}

}  // namespace quenlor::net::mcp
