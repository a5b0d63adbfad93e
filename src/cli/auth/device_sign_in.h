#pragma once
// The device-code flow of `auth login`, for a person on a computer without a usable browser:
// the sign-in server hands out a short code, the person enters it on any other device, and this
// command polls the token endpoint until the person has allowed or refused it, or the code
// lapses.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "auth/device.h"
#include "auth/sign_in_server.h"
#include "auth/token_response.h"
#include "cli/auth/sign_in_context.h"
#include "cli/invocation.h"
#include "output/error.h"
#include "platform/runtime_clock.h"
#include "platform/runtime_task.h"

namespace quenlor::cli {

namespace login {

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
platform::Task<std::expected<TokenResponse, AuthError>> poll_device(
    const SignInServer& server, std::string_view client_id,
    const DeviceAuthorization& authorization, const platform::Clock& clock,
    platform::Sleeper& sleeper);

}  // namespace login

namespace auth {

// The device-code flow of the context, up to the token answer. No browser is opened.
platform::Task<std::expected<TokenResponse, Failure>> device_sign_in(Invocation& invocation,
                                                                     const SignInContext& context);

// What the person reads instead of the device_code event.
std::string device_code_text(const DeviceAuthorization& authorization);

}  // namespace auth
}  // namespace quenlor::cli
