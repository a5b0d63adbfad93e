#pragma once
// Every page of a list (`--all`): machine output streams each page's records as one line each
// as the page arrives (CSV under one header line, written again only when the columns change);
// table output gathers every record and draws one table at the end.

#include <span>

#include <boost/json/value.hpp>

#include "cli/handlers.h"
#include "cli/invocation.h"
#include "net/executor.h"
#include "net/request.h"
#include "ops/operation.h"
#include "platform/runtime_task.h"

namespace quenlor::cli::run {

// Walks every page of `operation` from `first`; exit 0, or the first failure. An operation that
// does not page is INVALID_INPUT before anything is sent.
platform::Task<CommandResult> every_page(Invocation& invocation, net::Executor& executor,
                                         ops::SharedOperation operation, net::Request first);

// The records of one page: the "data" array, or the one array member of a "data" object; none
// for anything else.
std::span<const boost::json::value> page_records(const boost::json::value& page);

}  // namespace quenlor::cli::run
