#pragma once
// `api <method> <path>`: any path of the service's REST API under /api/v1, called with the
// caller's own sign-in; --field pairs become query pairs (GET, DELETE) or body members (others),
// and --args gives the body as JSON (`-` reads standard input).

#include "cli/handlers.h"
#include "cli/invocation.h"
#include "platform/runtime_task.h"

namespace quenlor::cli::api {

// Prints the answer as a record; exit 0 or the failure. Nothing is sent before the method, the
// path, the body and the fields have passed their checks.
platform::Task<CommandResult> call(Invocation& invocation);

}  // namespace quenlor::cli::api
