/*
 * Runs one catalog operation for a command over the transport the executor owns. with_policy opens
 * the transport and wraps it. execute looks the operation up, checks required input, settles the
 * idempotency key and hands off to the REST or MCP road chosen by the session's channel.
 */
#include "net/executor.h"

#include <fmt/format.h>

#include "net/idempotency_key.h"
#include "net/mcp/mcp.h"
#include "net/replay.h"
#include "net/rest/rest.h"

namespace quenlor::net {

std::expected<std::unique_ptr<Executor>, Failure> Executor::with_policy(
    platform::Runtime& runtime, Session::Shared session, std::shared_ptr<ops::Catalog> catalog, RetryPolicy policy,
    const platform::Clock* clock, platform::Sleeper* sleeper) {
  auto transport = Transport::open(runtime, std::move(session), policy, clock, sleeper);
  if (!transport) return std::unexpected(std::move(transport.error()));
  // The Made tag is private, so this is the one place an executor is built, always over a
  // transport that opened.
  return std::make_unique<Executor>(Made{}, std::move(*transport), std::move(catalog));
}

Executor::Executor(Made, std::unique_ptr<Transport> transport, std::shared_ptr<ops::Catalog> catalog)
    : transport_(std::move(transport)), catalog_(std::move(catalog)) {}

platform::Task<std::expected<Executed, Failure>> Executor::execute(const Request& request) {
  ops::SharedOperation op = catalog_->get(request.operation_id);
  if (!op) {
    co_return std::unexpected(Failure(
        "UNKNOWN_COMMAND",
        fmt::format("There is no operation {}. Search with `quenlor op search <words>`.", request.operation_id)));
  }
  if (const auto missing = op->missing(request.input); !missing.empty()) {
    co_return std::unexpected(Failure::missing_inputs(op->id, missing));
  }

  // A key made here travels with this call only; the caller learns it from the result.
  std::optional<std::string> key = request.idempotency_key;
  // A caller's own key is always passed on; a new one is made only when none was given and the
  // operation wants one.
  if (!key && wants_key(*op)) key = new_idempotency_key();

  switch (transport_->session().channel()) {
    case Channel::rest: {
      auto outcome = co_await rest::execute(*transport_, *op, request, key);
      if (!outcome) co_return std::unexpected(std::move(outcome.error()));
      co_return Executed{std::move(*outcome), std::move(key), std::move(op)};
    }
    // The MCP case breaks out of the switch so the call below runs; that call gets the whole
    // catalog as well as op.
    case Channel::mcp:
      break;
  }
  // An agent's road may run a fresher entry of the live catalog; it reports the one it ran.
  co_return co_await mcp::execute(*transport_, *catalog_, std::move(op), request, std::move(key));
}

}  // namespace quenlor::net
