/*
 * Decides, from an operation's class and its agent idempotency facts, which writes get an
 * idempotency key and which calls may be sent again.
 */
#include "net/replay.h"

namespace quenlor::net {

bool replays_keys(const ops::Operation& op) {
  return op.agent && (op.agent->idempotency == ops::Idempotency::optional_replay ||
                      op.agent->idempotency == ops::Idempotency::required_replay);
}

bool wants_key(const ops::Operation& op) { return op.class_ != ops::Class::read && replays_keys(op); }

bool safe_to_repeat(const ops::Operation& op, bool carries_key) {
  return op.class_ == ops::Class::read || (carries_key && replays_keys(op));
}

}  // namespace quenlor::net
