/*
 * Runs the device-code flow: it asks the sign-in server for a code, shows it as an event or as
 * text, then polls with the context's clock and sleeper until tokens or a failure.
 */
#include "cli/auth/device_sign_in.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "auth/auth_failure.h"
#include "auth/sign_in_requests.h"
#include "cli/writers.h"
#include "output/text.h"

namespace quenlor::cli::auth {

// Both the address and the code are sanitized before they are printed on the terminal.
std::string device_code_text(const DeviceAuthorization& authorization) {
  return fmt::format(
      "On any device, open {}\nand enter the code {} (it should match there). "
      "Waiting\u2026",
      text::sanitize(authorization.verification_uri, false).view(),
      text::sanitize(authorization.user_code, false).view());
}

platform::Task<std::expected<TokenResponse, Failure>> device_sign_in(Invocation& invocation,
                                                                     const SignInContext& context) {
  auto requested = co_await quenlor::login::request_device_code(context.server, context.client_id, context.scope,
                                                                context.extra_pairs);
  if (!requested) co_return std::unexpected(to_failure(std::move(requested.error())));
  const DeviceAuthorization authorization = std::move(*requested);

  boost::json::object event;
  event["event"] = "device_code";
  event["verification_uri"] = authorization.verification_uri;
  // When the server gives no complete address, the plain verification address is used in its
  // place.
  event["verification_uri_complete"] =
      authorization.verification_uri_complete.value_or(authorization.verification_uri);
  event["user_code"] = authorization.user_code;
  event["expires_in"] = authorization.expires_in;
  print_event(invocation.output, device_code_text(authorization), std::move(event));

  auto tokens = co_await quenlor::login::poll_device(context.server, context.client_id, authorization,
                                                     *context.timers.clock, *context.timers.sleeper);
  if (!tokens) co_return std::unexpected(to_failure(std::move(tokens.error())));
  co_return std::move(*tokens);
}

}  // namespace quenlor::cli::auth
