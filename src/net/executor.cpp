#include "net/executor.h"

#include <fmt/format.h>

#include "net/idempotency_key.h"
#include "net/mcp/mcp.h"
#include "net/network_failure.h"
#include "net/replay.h"
#include "net/rest/rest.h"

namespace quenlor::net {

std::expected<std::unique_ptr<Executor>, Failure> Executor::with_policy(
    platform::Runtime& runtime, Session::Shared session, std::shared_ptr<ops::Catalog> catalog, RetryPolicy policy,
    const platform::Clock* clock, platform::Sleeper* sleeper) {
  platform::HttpClientOptions options;
  options.timeout = policy.timeout;
  auto client = platform::HttpClient::create(runtime, options);
  // The settings are fixed: what fails here is this computer's libcurl, not the call.
  if (!client) return std::unexpected(protocol_error(std::move(client.error())));
  return std::make_unique<Executor>(Made{}, runtime, std::move(*client), std::move(session), std::move(catalog),
                                    policy, clock, sleeper);
}

Executor::Executor(Made, platform::Runtime& runtime, platform::HttpClient client, Session::Shared session,
                   std::shared_ptr<ops::Catalog> catalog, RetryPolicy policy, const platform::Clock* clock,
                   platform::Sleeper* sleeper)
    : runtime_(runtime),
      policy_(policy),
      client_(std::move(client)),
      session_(std::move(session)),
      catalog_(std::move(catalog)),
      refresh_lock_(runtime),
      runtime_sleeper_(runtime),
      clock_(clock != nullptr ? clock : &system_clock_),
      sleeper_(sleeper != nullptr ? sleeper : &runtime_sleeper_) {}

platform::Task<std::expected<Executed, Failure>> Executor::execute(const Request& request) {
  ops::SharedOperation op = catalog_->get(request.operation_id);
  if (!op) {
    co_return std::unexpected(Failure(
        "UNKNOWN_COMMAND", fmt::format("There is no operation {}. Search with `quenlor op search <words>`.",
                                       request.operation_id)));
  }
  if (const auto missing = op->missing(request.input); !missing.empty()) {
    co_return std::unexpected(Failure::missing_inputs(op->id, missing));
  }

  // A key made here travels with this call only; the caller learns it from the result.
  std::optional<std::string> key = request.idempotency_key;
  if (!key && wants_key(*op)) key = new_idempotency_key();

  switch (session_->channel()) {
    case Channel::rest: {
      auto outcome = co_await rest::execute(*this, *op, request, key);
      if (!outcome) co_return std::unexpected(std::move(outcome.error()));
      co_return Executed{std::move(*outcome), std::move(key), std::move(op)};
    }
    case Channel::mcp:
      break;
  }
  // An agent's road may run a fresher entry of the live catalog; it reports the one it ran.
  co_return co_await mcp::execute(*this, std::move(op), request, std::move(key));
}

platform::Task<void> Executor::pause(std::chrono::milliseconds wait) {
  if (wait.count() > 0) co_await sleeper_->sleep(wait);
}

platform::Task<void> Executor::backoff(std::uint32_t& retries) {
  const std::int64_t factor = retries < 32 ? std::int64_t{1} << retries : 0;
  ++retries;
  co_await pause(policy_.backoff * factor);
}

}  // namespace quenlor::net
