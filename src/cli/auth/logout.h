#pragma once
// `auth logout`: ends the sign-in of one profile. The sign-in server is asked to revoke the
// stored tokens (when the sign-in has a client id and the server names a revocation endpoint),
// the stored sign-in is deleted from its store, and the profile is forgotten in config.json.

#include "cli/handlers.h"
#include "cli/invocation.h"
#include "platform/runtime_task.h"

namespace quenlor::cli::auth {

// Prints {"status": "signed_out", "profile", "revoked", "removed"} or a sentence for people.
// Refused while QUENLOR_TOKEN holds text: that sign-in is never stored.
platform::Task<CommandResult> logout(Invocation& invocation);

}  // namespace quenlor::cli::auth
