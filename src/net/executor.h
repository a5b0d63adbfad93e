#pragma once
// The executor: one per command, shared by reference by everything the command does. It runs a
// catalog operation: it finds the operation, checks the input, decides the idempotency key and
// takes the session's road, REST or MCP, which send through the command's transport.

#include <expected>
#include <memory>

#include "auth/session.h"
#include "net/request.h"
#include "net/retry_policy.h"
#include "net/transport.h"
#include "ops/catalog.h"
#include "failures/failure.h"
#include "platform/runtime.h"
#include "platform/runtime_clock.h"

namespace quenlor::net {

class Executor {
  struct Made {};  // only `with_policy` builds an executor

public:
  // Builds the executor over a new transport (see `Transport::open`, whose failure it returns).
  static std::expected<std::unique_ptr<Executor>, Failure> with_policy(
      platform::Runtime& runtime, Session::Shared session, std::shared_ptr<ops::Catalog> catalog,
      RetryPolicy policy, const platform::Clock* clock = nullptr, platform::Sleeper* sleeper = nullptr);

  Executor(Made, std::unique_ptr<Transport> transport, std::shared_ptr<ops::Catalog> catalog);
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // Runs one catalog operation: finds it, checks that no required input is missing, decides the
  // idempotency key (the request's own, or a new one for a write that replays keys), and takes the
  // session's road. Nothing is sent when the operation is unknown or an input is missing.
  platform::Task<std::expected<Executed, Failure>> execute(const Request& request);

  // The command's transport, for the calls that take a road directly.
  Transport& transport() const { return *transport_; }
  ops::Catalog& catalog() const { return *catalog_; }

private:
  std::unique_ptr<Transport> transport_;
  std::shared_ptr<ops::Catalog> catalog_;
};

}  // namespace quenlor::net
