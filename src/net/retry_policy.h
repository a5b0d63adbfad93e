#pragma once
// The executor's retry limits: how long the service may ask us to wait, how the back-off grows,
// the total time-out of each request, and how many waits and retries one send may take.

#include <chrono>
#include <cstdint>

namespace quenlor::net {

struct RetryPolicy {
  // The longest wait asked for by a "retry-after" header that is honoured.
  std::chrono::seconds max_retry_after{30};
  // The first back-off; doubled for each retry already taken.
  std::chrono::milliseconds backoff{200};
  // The total time-out of each HTTP request: connect, send and the whole answer.
  std::chrono::milliseconds timeout{30'000};
  // Waits allowed on HTTP 429 within one send.
  std::uint32_t max_rate_limit_waits = 4;
  // Retries allowed within one send for HTTP 502, 503, 504 and transport failures together.
  std::uint32_t max_retries = 2;
};

}  // namespace quenlor::net
