#pragma once
// `op search <words...> [--limit n] [--live]`: operations found by what a user wants to do, in
// the built-in catalog, or with --live in the service's live agent catalog (agent sign-ins).

#include "cli/handlers.h"
#include "cli/invocation.h"
#include "platform/runtime_task.h"

namespace quenlor::cli::help {

// Prints {"data": [entries]} as a list: brief descriptions of built-in operations, best first,
// or the live catalog's entries exactly as the service sent them.
platform::Task<CommandResult> op_search(Invocation& invocation);

}  // namespace quenlor::cli::help
