// One JSON-RPC exchange with the MCP endpoint.

#include <utility>

#include "net/executor.h"
#include "net/mcp/mcp.h"
#include "net/mcp/message.h"
#include "net/network_failure.h"

namespace quenlor::net::mcp {

platform::Task<std::expected<boost::json::value, Failure>> request(Executor& executor, std::string method,
                                                                   boost::json::object params, bool safe) {
  const std::string name = call_name(params);
  // The id and the body are fixed here: every attempt of the send loop repeats the same message.
  const std::uint64_t id = executor.take_message_id();
  std::string body = request_body(id, method, std::move(params));
  platform::HttpRequest message = attempt(executor.session().credential().resource(), method, name, std::move(body));

  auto answer = co_await executor.send(std::move(message), safe);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  auto result = read_message(*answer, id);
  if (!result && answer->status >= 500 && !safe) mark_may_have_run(result.error());
  co_return result;
}

}  // namespace quenlor::net::mcp
