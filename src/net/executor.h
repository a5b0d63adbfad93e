#pragma once
// The executor: one per command, shared by reference by everything the command does. It owns the
// command's HTTP client and retry limits, shares the command's session and catalog, and runs
// every call to the service through one send loop that attaches bearer tokens, renews them, and
// retries within the limits.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "auth/secret_text.h"
#include "auth/session.h"
#include "net/mcp/catalog_tools.h"
#include "net/request.h"
#include "net/retry_policy.h"
#include "ops/catalog.h"
#include "failures/failure.h"
#include "platform/http_client.h"
#include "platform/runtime.h"
#include "platform/runtime_clock.h"
#include "platform/runtime_mutex.h"

namespace quenlor::net {

class Executor {
  struct Made {};  // only `with_policy` builds an executor

public:
  // Builds the executor and its HTTP client (the program's user agent, the policy's total
  // time-out per request, no redirects). Waits use the runtime's timers and the wall clock unless
  // `clock` and `sleeper` are given (they must outlive the executor). A client that can't be
  // built (libcurl missing or broken on this computer) is PROTOCOL_ERROR, exit 1, whose message
  // says what to install.
  static std::expected<std::unique_ptr<Executor>, Failure> with_policy(
      platform::Runtime& runtime, Session::Shared session, std::shared_ptr<ops::Catalog> catalog, RetryPolicy policy,
      const platform::Clock* clock = nullptr, platform::Sleeper* sleeper = nullptr);

  Executor(Made, platform::Runtime& runtime, platform::HttpClient client, Session::Shared session,
           std::shared_ptr<ops::Catalog> catalog, RetryPolicy policy, const platform::Clock* clock,
           platform::Sleeper* sleeper);
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // Runs one catalog operation: finds it, checks that no required input is missing, decides the
  // idempotency key (the request's own, or a new one for a write that replays keys), and takes the
  // session's road. Nothing is sent when the operation is unknown or an input is missing.
  platform::Task<std::expected<Executed, Failure>> execute(const Request& request);

  // A raw REST call by method and path below /api/v1, for a person's or a service's sign-in.
  // GET and HEAD are safe to repeat; every other method is not.
  platform::Task<std::expected<boost::json::value, Failure>> call_path(
      std::string_view method, std::string_view path, const std::vector<NameValue>& query,
      const std::vector<NameValue>& headers, const std::optional<boost::json::value>& body);

  // The service's policy answer for a dry run of `operation_id` with `input` (the structured
  // content of the preview tool's result, or null without one). Agent sign-ins only; the
  // operation must be in the agent catalog.
  platform::Task<std::expected<boost::json::value, Failure>> preview(std::string_view operation_id,
                                                                     const boost::json::object& input);

  // The entries of the service's live agent catalog that match `query`, at most `limit` (and
  // never more than 50). Agent sign-ins only.
  platform::Task<std::expected<std::vector<boost::json::value>, Failure>> search(std::string_view query,
                                                                                std::uint64_t limit);

  // One pass of an agent's wait on the approval `approval_id` of a call of `operation_id` at
  // `revision`: the service may hold the call up to `hold_seconds`. The operation must be in the
  // agent catalog.
  platform::Task<std::expected<mcp::WaitStep, Failure>> wait(std::string_view operation_id, std::uint32_t revision,
                                                             std::string_view approval_id,
                                                             std::uint32_t hold_seconds);

  // The send loop. `request` is everything of one attempt but the authorization header; its URL
  // is put in its normal form once, checked against the sign-in and sent exactly so. Before the
  // first attempt a token that ends within 60 s is renewed; every attempt takes the session's
  // current token. HTTP 401 renews the token once; HTTP 429 waits (at most 4 times, each for the
  // answer's retry-after or 1 s, never longer than the policy allows); HTTP 502 to 504 of a
  // `safe` call and transport failures are retried twice in all. Any other answer comes back.
  // A header that can't be sent as it is ends the call before anything is sent.
  platform::Task<std::expected<RawResponse, Failure>> send(platform::HttpRequest request, bool safe);

  // Renews the access token, one renewal at a time per command. `token_seen` is the token that
  // an HTTP 401 refused (none before a first attempt): when the session already holds another
  // one, or (with none) the token no longer ends within 60 s, nothing is sent.
  platform::Task<std::expected<void, Failure>> refresh(const SecretText* token_seen);

  // The JSON-RPC id of the next MCP request: 1 for the first of the command, then counting up.
  std::uint64_t take_message_id() { return next_id_.fetch_add(1, std::memory_order_relaxed); }

  const RetryPolicy& policy() const { return policy_; }
  Session& session() const { return *session_; }
  ops::Catalog& catalog() const { return *catalog_; }
  // The clock and the sleeper of every wait of the command: its own retries, and the polls of
  // the commands that wait for a person through it.
  const platform::Clock& clock() const { return *clock_; }
  platform::Sleeper& sleeper() const { return *sleeper_; }

private:
  // Waits `policy.backoff` times 2 to the power of `retries` (nothing once that reaches 32),
  // then counts the retry.
  platform::Task<void> backoff(std::uint32_t& retries);
  // Sleeps on the executor's sleeper; a zero wait does not wait.
  platform::Task<void> pause(std::chrono::milliseconds wait);
  std::uint64_t now() const { return platform::unix_seconds(*clock_); }

  platform::Runtime& runtime_;
  RetryPolicy policy_;
  platform::HttpClient client_;
  Session::Shared session_;
  std::shared_ptr<ops::Catalog> catalog_;
  platform::AsyncMutex refresh_lock_;  // serialises token renewals; guards no data
  std::atomic<std::uint64_t> next_id_{1};

  platform::SystemClock system_clock_;
  platform::RuntimeSleeper runtime_sleeper_;
  const platform::Clock* clock_;
  platform::Sleeper* sleeper_;
};

}  // namespace quenlor::net
