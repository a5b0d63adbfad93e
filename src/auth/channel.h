#pragma once
// The road a signed-in command takes to the service.

#include <cstdint>
#include <string_view>

namespace quenlor {

enum class Channel : std::uint8_t {
  mcp,   // agents: the MCP endpoint under /api/mcp
  rest,  // people and service tokens: the REST API under /api/v1
};

// "mcp" or "rest".
constexpr std::string_view to_text(Channel channel) { return channel == Channel::mcp ? "mcp" : "rest"; }

}  // namespace quenlor
