// The answer to an MCP request: one JSON message or an event stream, under any status.
#include "harness.h"
#include "output/failure_forms.h"
#include "net/mcp/message.h"

namespace quenlor::fuzz {

void read_one(std::string_view input) {
  const Answer parts = split_answer(input);
  net::RawResponse answer{.status = parts.status,
                          .content_type = std::string(parts.content_type),
                          .request_id = "req-1",
                          .body = std::string(parts.body)};
  for (const std::uint64_t id : {1u, 7u}) {
    const auto message = net::mcp::read_message(answer, id);
    if (!message) (void)failure_text(message.error());
  }
}

}  // namespace quenlor::fuzz
