#include "net/network_failure.h"

#include <fmt/format.h>

namespace quenlor::net {

bool before_connecting(const platform::HttpError& error) { return error.kind == platform::HttpFailure::connect; }

Failure network_failure(const platform::HttpError& error, bool safe) {
  const char* what = error.timed_out ? "timed out" : "couldn't connect";
  if (safe || before_connecting(error)) {
    return Failure("NETWORK_UNAVAILABLE", fmt::format("Quenlor {}. Try again.", what), ExitKind::unavailable, true);
  }
  return Failure("NETWORK_UNAVAILABLE",
                 fmt::format("Quenlor {}. The request may have run, so check before trying again.", what),
                 ExitKind::unavailable, false);
}

}  // namespace quenlor::net
