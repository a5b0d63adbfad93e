#pragma once
// The two browser flows of `auth login`: the person allows the sign-in in a browser, which the
// sign-in server then sends to a 127.0.0.1 address carrying the code. In the loopback flow this
// command listens there itself; in the paste flow (over SSH) nothing listens, the browser's last
// page may fail to load, and the person pastes its address back. Both end by exchanging the code
// for tokens.

#include <expected>
#include <string_view>

#include "auth/token_response.h"
#include "cli/auth/sign_in_context.h"
#include "cli/invocation.h"
#include "failures/failure.h"
#include "platform/runtime_task.h"

namespace quenlor::cli::auth {

// The redirect address of the paste flow: a fixed port on which nothing listens.
inline constexpr std::string_view paste_redirect = "http://127.0.0.1:8976/oauth/callback";

inline constexpr std::string_view paste_prompt =
    "After you allow it, the browser ends on a 127.0.0.1 page that may not load. Paste that "
    "page's address here:";

// The loopback or paste flow of the context, up to the token answer.
platform::Task<std::expected<TokenResponse, Failure>> browser_sign_in(Invocation& invocation,
                                                                      const SignInContext& context);

// What the person reads instead of the authorization_required event.
std::string authorization_text(CredentialKind who, bool opened, std::string_view address);

}  // namespace quenlor::cli::auth
