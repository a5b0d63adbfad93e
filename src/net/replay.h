#pragma once
// Which calls may be repeated, and which writes get an idempotency key of their own. The two
// rules differ: a read is always safe to repeat and never needs a key; a write is safe only with
// a key, and only when the service promises to replay a repeated key.

#include "ops/operation.h"

namespace quenlor::net {

// The operation has agent facts whose idempotency is optional_replay or required_replay: the
// service answers a repeated key with the first call's result.
bool replays_keys(const ops::Operation& op);

// A write (any class but read) that replays keys: a call without a key of its own gets one.
bool wants_key(const ops::Operation& op);

// A call may be sent again after a failed answer: the operation reads, or the call carries a key
// and the operation replays keys.
bool safe_to_repeat(const ops::Operation& op, bool carries_key);

}  // namespace quenlor::net
