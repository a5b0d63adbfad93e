#pragma once
// The transport: one per command, below its two roads. It owns the command's HTTP client, retry
// limits, clock and sleeper, shares the command's session, and runs every call to the service
// through one send loop that attaches bearer tokens, renews them, and retries within the limits.
// It also numbers the command's MCP messages.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>

#include "auth/secret_text.h"
#include "auth/session.h"
#include "failures/failure.h"
#include "net/request.h"
#include "net/retry_policy.h"
#include "platform/http_client.h"
#include "platform/runtime.h"
#include "platform/runtime_clock.h"
#include "platform/runtime_mutex.h"

namespace quenlor::net {

class Transport {
  struct Made {};  // only `open` builds a transport

public:
  // Builds the transport and its HTTP client (the program's user agent, the policy's total
  // time-out per request, no redirects). Waits use the runtime's timers and the wall clock unless
  // `clock` and `sleeper` are given (they must outlive the transport). A client that can't be
  // built (libcurl missing or broken on this computer) is PROTOCOL_ERROR, exit 1, whose message
  // says what to install.
  static std::expected<std::unique_ptr<Transport>, Failure> open(platform::Runtime& runtime,
                                                                 Session::Shared session, RetryPolicy policy,
                                                                 const platform::Clock* clock = nullptr,
                                                                 platform::Sleeper* sleeper = nullptr);

  Transport(Made, platform::Runtime& runtime, platform::HttpClient client, Session::Shared session,
            RetryPolicy policy, const platform::Clock* clock, platform::Sleeper* sleeper);
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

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
  // The clock and the sleeper of every wait of the command: its own retries, and the polls of
  // the commands that wait for a person through it.
  const platform::Clock& clock() const { return *clock_; }
  platform::Sleeper& sleeper() const { return *sleeper_; }

private:
  // Waits `policy.backoff` times 2 to the power of `retries` (nothing once that reaches 32),
  // then counts the retry.
  platform::Task<void> backoff(std::uint32_t& retries);
  // Sleeps on the transport's sleeper; a zero wait does not wait.
  platform::Task<void> pause(std::chrono::milliseconds wait);
  std::uint64_t now() const { return platform::unix_seconds(*clock_); }

  platform::Runtime& runtime_;
  RetryPolicy policy_;
  platform::HttpClient client_;
  Session::Shared session_;
  platform::AsyncMutex refresh_lock_;  // serialises token renewals; guards no data
  std::atomic<std::uint64_t> next_id_{1};

  platform::SystemClock system_clock_;
  platform::RuntimeSleeper runtime_sleeper_;
  const platform::Clock* clock_;
  platform::Sleeper* sleeper_;
};

}  // namespace quenlor::net
