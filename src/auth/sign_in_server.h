#pragma once
// A discovered sign-in server, and the two plain HTTP exchanges of a sign-in: fetching the
// server's metadata, and posting a form to one of its endpoints.
//
// Discovery builds an HTTP client of its own; every later request of the same sign-in or
// sign-out goes through it, so they all share one user agent, one time-out, one rule on
// redirects (never followed) and one connection pool.

#include <cstdint>
#include <expected>
#include <string_view>

#include "auth/auth_error.h"
#include "auth/metadata.h"
#include "auth/profile.h"
#include "auth/secret_text.h"
#include "platform/http_client.h"
#include "platform/runtime.h"

namespace quenlor {

struct SignInServer {
  Metadata metadata;
  platform::HttpClient http;  // a shared handle: copies use the same connection pool
};

// The answer to a form post: every status alike, and the whole body, which may carry tokens and
// is wiped when dropped.
struct FormAnswer {
  std::uint16_t status = 0;
  SecretText body;
};

namespace login {

// The settings of a sign-in's HTTP client: the program's user agent and a total time-out
// of 30 s per request. Redirects are never followed by any client of the platform.
platform::HttpClientOptions sign_in_client_options();

// Fetches "{issuer}/.well-known/oauth-authorization-server" with a new HTTP client and checks
// it against `issuer`. Only status 200 is accepted, after the whole body is read. A client that
// cannot be built (libcurl missing or broken) is `AuthError::Installation`. `options` is for
// tests; sign-ins use the default.
platform::Task<std::expected<SignInServer, AuthError>> discover(
    platform::Runtime& runtime, Issuer issuer, platform::HttpClientOptions options = sign_in_client_options());

// POSTs `form` (already form-encoded) to `url` through the server's client, with content-type
// application/x-www-form-urlencoded and accept application/json, on a connection of its own.
// Returns the status and body of any answer; a request that can't be built or sent, or an answer
// that can't be read, is `AuthError::Unreachable` with the client's description. `server`, `url`
// and `form` must stay alive until the task has finished.
platform::Task<std::expected<FormAnswer, AuthError>> post_form(const SignInServer& server, std::string_view url,
                                                               std::string_view form);

}  // namespace login
}  // namespace quenlor
