#pragma once
// Every page of a list: the walker sends a list operation's request, works out the next page's
// inputs from each answer with the catalog's paging rules, and holds the next request until the
// service reports no further page. A service that leads back to a page already walked would
// have the walk go round for ever: the walker remembers every cursor or page number it sent and
// fails on the first one that comes round again.

#include <expected>
#include <optional>
#include <string>
#include <unordered_set>

#include <boost/json/value.hpp>

#include "net/executor.h"
#include "net/request.h"
#include "ops/operation.h"
#include "failures/failure.h"
#include "platform/runtime_task.h"

namespace quenlor::net {

class PageWalker {
public:
  // Starts with `first`, so the first page carries the caller's own fields and paging inputs.
  PageWalker(Executor& executor, ops::SharedOperation operation, Request first)
      : executor_(executor), operation_(std::move(operation)), next_(std::move(first)) {}

  // One page: none once no request is left; else the page's value, or the call's failure, or
  // PROTOCOL_ERROR for a page that became a request for approval or for a next page whose cursor
  // or page number was already walked (nothing is sent then). The request of the page after it
  // (the same request with the cursor or page number advanced) is kept for the next call.
  platform::Task<std::optional<std::expected<boost::json::value, Failure>>> next();

private:
  Executor& executor_;
  ops::SharedOperation operation_;
  std::optional<Request> next_;
  // The cursors or page numbers of the requests taken so far, in the text they travel as.
  std::unordered_set<std::string> walked_;
};

}  // namespace quenlor::net
