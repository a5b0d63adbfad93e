#pragma once
// `auth logout`: ends the sign-in of one profile. The sign-in server is asked to revoke the
// stored tokens (when the sign-in has a client id and the server names a revocation endpoint),
// the stored sign-in is deleted from its store, and the profile is forgotten in config.json.

#include "auth/credential.h"
#include "auth/sign_in_server.h"
#include "cli/handlers.h"
#include "cli/invocation.h"
#include "platform/runtime_task.h"

namespace quenlor {
namespace login {

// Asks the server to revoke the refresh token and then the access token (an empty one is
// skipped), each in a form of its own that is wiped once its request has ended. True when some
// request was answered 2xx; nothing is reported otherwise.
platform::Task<bool> revoke(const SignInServer& server, const Credential& credential);

}  // namespace login

namespace cli::auth {

// Prints {"status": "signed_out", "profile", "revoked", "removed"} or a sentence for people.
// Refused while QUENLOR_TOKEN holds text: that sign-in is never stored.
platform::Task<CommandResult> logout(Invocation& invocation);

}  // namespace cli::auth
}  // namespace quenlor
