#pragma once
// The requests a sign-in or a sign-out sends to a discovered sign-in server: registering an agent
// client, exchanging an authorization code for tokens, asking for a device code and polling until
// the person has answered, and revoking tokens. Each goes through the server's own HTTP client
// (sign_in_server.h); the answers are read by the readers of registration.h, token_response.h and
// device.h. Every form that carries a secret is wiped once its request has ended.
//
// Nothing here talks to the person: the sign-in commands show the addresses and codes, and wait
// for the browser.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "auth/auth_error.h"
#include "auth/authorization.h"
#include "auth/credential.h"
#include "auth/device.h"
#include "auth/sign_in_server.h"
#include "auth/token_response.h"
#include "platform/runtime_clock.h"
#include "platform/runtime_task.h"

namespace quenlor::login {

// Registers an agent client named `client_name` at the server's registration endpoint; its id.
// A server without one is `AuthError::Unexpected`; a failed request or answer
// `AuthError::Unreachable`.
platform::Task<std::expected<std::string, AuthError>> register_client(const SignInServer& server,
                                                                      std::string_view client_name);

// Exchanges an authorization code for tokens at the token endpoint. The form, which holds the
// code and the verifier, is wiped once it is sent.
platform::Task<std::expected<TokenResponse, AuthError>> exchange_code(const SignInServer& server,
                                                                      const Authorization& authorization,
                                                                      std::string_view code);

// Added to the interval for each slow_down answer.
inline constexpr std::uint64_t slow_down_step = 5;

// Asks the device authorization endpoint for a code: the form client_id, scope (even when
// empty), then the extra pairs. A server that doesn't offer the device grant is refused before
// anything is sent; an answer other than 200 is `AuthError::Unexpected` naming the "error" of its
// body, or its status.
platform::Task<std::expected<DeviceAuthorization, AuthError>> request_device_code(
    const SignInServer& server, std::string_view client_id, std::string_view scope,
    std::span<const std::pair<std::string, std::string>> extra_pairs);

// Polls the token endpoint, sleeping the interval before every request, until a token, a refusal
// or an error comes, or the code's lifetime has passed (`AuthError::TimedOut`). Each request form,
// which carries the device code, is wiped once sent.
platform::Task<std::expected<TokenResponse, AuthError>> poll_device(const SignInServer& server,
                                                                    std::string_view client_id,
                                                                    const DeviceAuthorization& authorization,
                                                                    const platform::Clock& clock,
                                                                    platform::Sleeper& sleeper);

// Asks the server to revoke the refresh token and then the access token (an empty one is
// skipped), each in a form of its own that is wiped once its request has ended. True when some
// request was answered 2xx; nothing is reported otherwise.
platform::Task<bool> revoke(const SignInServer& server, const Credential& credential);

}  // namespace quenlor::login
