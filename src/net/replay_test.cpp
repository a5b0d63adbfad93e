/*
 * Checks, over a table of cases, that the key rule and the repeat rule part ways. Reads repeat
 * freely and never want a key. Writes want a key only when the service replays keys, and repeat
 * only when they also carry one.
 */
#include "net/replay.h"

#include <gtest/gtest.h>

namespace quenlor::net {
namespace {

using ops::Class;
using ops::Idempotency;

// Builds an operation of the given class; with no idempotency given it leaves agent empty, which
// both rules treat like a service that never replays keys.
ops::Operation operation(Class class_, std::optional<Idempotency> idem) {
  ops::Operation op;
  op.id = "clients.someCall";
  op.class_ = class_;
  if (idem) {
    op.agent.emplace();
    op.agent->idempotency = *idem;
  }
  return op;
}

TEST(Replay, KeyRuleAndSafeRuleDiffer) {
  struct Case {
    Class class_;
    std::optional<Idempotency> idem;
    bool wants_key;
    bool safe_without_key;
    bool safe_with_key;
  };
  const std::optional<Idempotency> no_agent;
  const Case cases[] = {
      {Class::read, no_agent, false, true, true},
      {Class::read, Idempotency::optional_replay, false, true, true},
      {Class::write, Idempotency::optional_replay, true, false, true},
      {Class::write, Idempotency::required_replay, true, false, true},
      {Class::run, Idempotency::required_replay, true, false, true},
      {Class::unknown, Idempotency::optional_replay, true, false, true},
      {Class::write, Idempotency::not_applicable, false, false, false},
      {Class::write, Idempotency::unknown, false, false, false},
      {Class::write, no_agent, false, false, false},
  };
  for (const Case& c : cases) {
    const ops::Operation op = operation(c.class_, c.idem);
    // Labels each row by its class and idempotency words, so a failing expectation names its case.
    SCOPED_TRACE(testing::Message() << ops::word(c.class_) << " " << (c.idem ? ops::word(*c.idem) : "no agent"));
    EXPECT_EQ(wants_key(op), c.wants_key);
    EXPECT_EQ(safe_to_repeat(op, false), c.safe_without_key);
    EXPECT_EQ(safe_to_repeat(op, true), c.safe_with_key);
  }
}

}  // namespace
}  // namespace quenlor::net
