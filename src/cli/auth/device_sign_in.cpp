#include "cli/auth/device_sign_in.h"

#include <chrono>

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "auth/form.h"
#include "cli/writers.h"
#include "output/text.h"

namespace quenlor::cli {

namespace {

constexpr std::string_view device_grant = "urn:ietf:params:oauth:grant-type:device_code";

AuthError unexpected(std::string text) { return AuthError(AuthError::Unexpected{std::move(text)}); }

}  // namespace

namespace login {

platform::Task<std::expected<DeviceAuthorization, AuthError>> request_device_code(
    const SignInServer& server, std::string_view client_id, std::string_view scope,
    std::span<const std::pair<std::string, std::string>> extra_pairs) {
  const Metadata& metadata = server.metadata;
  if (!metadata.supports_device_code()) {
    co_return std::unexpected(
        unexpected("this Quenlor doesn't offer device-code sign-in yet; use --paste"));
  }
  std::string form;
  quenlor::login::pair(form, "client_id", client_id);
  quenlor::login::pair(form, "scope", scope);
  for (const auto& [key, value] : extra_pairs) quenlor::login::pair(form, key, value);

  auto answer =
      co_await quenlor::login::post_form(server, *metadata.device_authorization_endpoint, form);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  const std::string_view body = answer->body.expose();
  if (answer->status == 200) co_return DeviceAuthorization::parse(body, metadata.issuer);
  const auto reason = quenlor::login::token_error(body).value_or(
      fmt::format("HTTP {}", answer->status));
  co_return std::unexpected(
      unexpected(fmt::format("the device code request was refused ({})", reason)));
}

platform::Task<std::expected<TokenResponse, AuthError>> poll_device(
    const SignInServer& server, std::string_view client_id,
    const DeviceAuthorization& authorization, const platform::Clock& clock,
    platform::Sleeper& sleeper) {
  const auto deadline = clock.steady_now() + std::chrono::seconds(authorization.expires_in);
  std::uint64_t interval = authorization.interval;
  while (true) {
    co_await sleeper.sleep(std::chrono::seconds(interval));
    if (clock.steady_now() > deadline) co_return std::unexpected(AuthError(AuthError::TimedOut{}));

    SecretText form;
    quenlor::login::pair(form, "grant_type", device_grant);
    quenlor::login::pair(form, "client_id", client_id);
    quenlor::login::pair(form, "device_code", authorization.device_code.expose());
    auto answer =
        co_await quenlor::login::post_form(server, server.metadata.token_endpoint, form.expose());
    form.clear();
    if (!answer) co_return std::unexpected(std::move(answer.error()));

    auto poll = quenlor::login::device_poll(answer->status, answer->body.expose());
    if (!poll) co_return std::unexpected(std::move(poll.error()));
    switch (poll->kind) {
      case DevicePoll::Kind::pending: break;
      case DevicePoll::Kind::slow_down: interval += slow_down_step; break;
      case DevicePoll::Kind::token: co_return std::move(*poll->token);
    }
  }
}

}  // namespace login

namespace auth {

std::string device_code_text(const DeviceAuthorization& authorization) {
  return fmt::format("On any device, open {}\nand enter the code {} (it should match there). "
                     "Waiting\u2026",
                     text::sanitize(authorization.verification_uri, false).view(),
                     text::sanitize(authorization.user_code, false).view());
}

platform::Task<std::expected<TokenResponse, Failure>> device_sign_in(
    Invocation& invocation, const SignInContext& context) {
  auto requested = co_await login::request_device_code(context.server, context.client_id,
                                                       context.scope, context.extra_pairs);
  if (!requested) co_return std::unexpected(Failure::from_auth_error(std::move(requested.error())));
  const DeviceAuthorization authorization = std::move(*requested);

  boost::json::object event;
  event["event"] = "device_code";
  event["verification_uri"] = authorization.verification_uri;
  event["verification_uri_complete"] =
      authorization.verification_uri_complete.value_or(authorization.verification_uri);
  event["user_code"] = authorization.user_code;
  event["expires_in"] = authorization.expires_in;
  print_event(invocation.output, device_code_text(authorization), std::move(event));

  auto tokens = co_await login::poll_device(context.server, context.client_id, authorization,
                                            *context.timers.clock, *context.timers.sleeper);
  if (!tokens) co_return std::unexpected(Failure::from_auth_error(std::move(tokens.error())));
  co_return std::move(*tokens);
}

}  // namespace auth
}  // namespace quenlor::cli
