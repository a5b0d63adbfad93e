#pragma once
// The device-code flow of `auth login`, for a person on a computer without a usable browser:
// the sign-in server hands out a short code, the person enters it on any other device, and this
// command polls the token endpoint until the person has allowed or refused it, or the code
// lapses.

#include <expected>
#include <string>

#include "auth/device.h"
#include "auth/token_response.h"
#include "cli/auth/sign_in_context.h"
#include "cli/invocation.h"
#include "failures/failure.h"
#include "platform/runtime_task.h"

namespace quenlor::cli::auth {

// The device-code flow of the context, up to the token answer. No browser is opened.
platform::Task<std::expected<TokenResponse, Failure>> device_sign_in(Invocation& invocation,
                                                                     const SignInContext& context);

// What the person reads instead of the device_code event.
std::string device_code_text(const DeviceAuthorization& authorization);

}  // namespace quenlor::cli::auth
