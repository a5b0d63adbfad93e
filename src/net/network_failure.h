#pragma once
// How a transport failure (no answer from the service) and an answer that can't be read are
// reported.

#include "failures/failure.h"
#include "platform/http_message.h"

namespace quenlor::net {

// Whether the failure happened before a connection was made, so nothing was sent.
bool before_connecting(const platform::HttpError& error);

// NETWORK_UNAVAILABLE (unavailable): "Quenlor timed out." or "Quenlor couldn't connect." followed
// by "Try again." (retryable) when `safe` or when nothing was sent, else by "The request may have
// run, so check before trying again." (not retryable).
Failure network_failure(const platform::HttpError& error, bool safe);

// A server failure (HTTP 500 or more) of a call that is not safe to repeat: the call may have
// run, so the message gains " The request may have run, so check before trying again." and the
// failure is no longer retryable. Code and exit kind stay.
void mark_may_have_run(Failure& failure);

// PROTOCOL_ERROR (failure, not retryable) with `message`: the service answered with something
// this client can't read.
Failure protocol_error(std::string message);

}  // namespace quenlor::net
