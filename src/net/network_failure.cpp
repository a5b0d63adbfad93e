/*
 * Turns transport failures and unreadable answers into Failure values. network_failure words the
 * message from timed_out alone. It keeps "Try again." with retryable set only for a safe call or a
 * failure at connect. Otherwise mark_may_have_run appends the may-have-run warning and clears
 * retryable.
 */
#include "net/network_failure.h"

#include <fmt/format.h>

namespace quenlor::net {
namespace {

constexpr std::string_view may_have_run = "The request may have run, so check before trying again.";

}  // namespace

bool before_connecting(const platform::HttpError& error) { return error.kind == platform::HttpFailure::connect; }

Failure network_failure(const platform::HttpError& error, bool safe) {
  const char* what = error.timed_out ? "timed out" : "couldn't connect";
  if (safe || before_connecting(error)) {
    return Failure("NETWORK_UNAVAILABLE", fmt::format("Quenlor {}. Try again.", what));
  }
  Failure failure("NETWORK_UNAVAILABLE", fmt::format("Quenlor {}.", what));
  mark_may_have_run(failure);
  return failure;
}

void mark_may_have_run(Failure& failure) {
  failure.message.append(" ").append(may_have_run);
  failure.retryable = false;
}

Failure protocol_error(std::string message) { return Failure("PROTOCOL_ERROR", std::move(message)); }

}  // namespace quenlor::net
