#pragma once
// The road a signed-in command takes to the service.

#include <cstdint>

namespace quenlor {

enum class Channel : std::uint8_t {
  rest,  // people and service tokens: the REST API under /api/v1
  mcp,   // agents: the MCP endpoint under /api/mcp
};

}  // namespace quenlor
