/*
 * Builds and sends the requests of sign-in and sign-out, then hands each answer's status and body
 * to a reader such as registered_client, token_answer or device_poll, which decides success or
 * error. The SignInServer's metadata decides what can be asked at all: a missing registration,
 * device or revocation endpoint ends the call before anything is sent. Forms are built key by key
 * with pair, and those carrying codes or tokens are SecretText values cleared after their await.
 * poll_device takes the DeviceAuthorization that request_device_code parses.
 */
#include "auth/sign_in_requests.h"

#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "auth/answer.h"
#include "auth/form.h"
#include "auth/registration.h"
#include "platform/http_message.h"

namespace quenlor::login {

namespace {

// The standard OAuth device-code grant type, sent as grant_type on every poll of the token
// endpoint.
constexpr std::string_view device_grant = "urn:ietf:params:oauth:grant-type:device_code";

}  // namespace

platform::Task<std::expected<std::string, AuthError>> register_client(const SignInServer& server,
                                                                      std::string_view client_name) {
  const auto& endpoint = server.metadata.registration_endpoint;
  if (!endpoint) {
    co_return unexpected_answer("this Quenlor doesn't register agent clients");
  }
  platform::HttpRequest request("POST", *endpoint);
  request.header("content-type", "application/json");
  request.header("accept", "application/json");
  request.body = registration_body(client_name);
  request.repeatable = false;  // each registration makes a client: never sent twice unseen
  auto answer = co_await server.http.send(std::move(request));
  // Only a failure to get any answer becomes Unreachable, carrying the transport's text; an answer
  // with any status goes to registered_client.
  if (!answer) co_return std::unexpected(AuthError(AuthError::Unreachable{answer.error().text}));
  co_return registered_client(answer->status, answer->body);
}

platform::Task<std::expected<TokenResponse, AuthError>> exchange_code(const SignInServer& server,
                                                                      const Authorization& authorization,
                                                                      std::string_view code) {
  // Kept as SecretText so it can be wiped; it is cleared right after the await, before either
  // outcome is returned.
  SecretText form = authorization.token_form(code);
  auto answer = co_await post_form(server, server.metadata.token_endpoint, form.expose());
  form.clear();
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  // For example, a 400 whose body has error invalid_grant comes back as Unexpected "the sign-in
  // was refused (invalid_grant); start it again".
  co_return token_answer(answer->status, answer->body.expose());
}

platform::Task<std::expected<DeviceAuthorization, AuthError>> request_device_code(
    const SignInServer& server, std::string_view client_id, std::string_view scope,
    std::span<const std::pair<std::string, std::string>> extra_pairs) {
  const Metadata& metadata = server.metadata;
  // Checked before any form is built, so an unsupported server costs no request.
  if (!metadata.supports_device_code()) {
    co_return unexpected_answer("this Quenlor doesn't offer device-code sign-in yet; use --paste");
  }
  // A plain string, not SecretText; its order is client_id, scope, then the extra pairs in span
  // order.
  std::string form;
  pair(form, "client_id", client_id);
  pair(form, "scope", scope);
  for (const auto& [key, value] : extra_pairs) pair(form, key, value);

  auto answer = co_await post_form(server, *metadata.device_authorization_endpoint, form);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  const std::string_view body = answer->body.expose();
  // Only exactly 200 is parsed; the issuer is handed to the parser alongside the body.
  if (answer->status == 200) co_return DeviceAuthorization::parse(body, metadata.issuer);
  // A 403 whose body has no readable error gives "the device code request was refused (HTTP 403)".
  const auto reason = token_error(body).value_or(fmt::format("HTTP {}", answer->status));
  co_return unexpected_answer(fmt::format("the device code request was refused ({})", reason));
}

platform::Task<std::expected<TokenResponse, AuthError>> poll_device(const SignInServer& server,
                                                                    std::string_view client_id,
                                                                    const DeviceAuthorization& authorization,
                                                                    const platform::Clock& clock,
                                                                    platform::Sleeper& sleeper) {
  // Fixed once from the steady clock, so wall-clock changes can't stretch or shorten the wait.
  const auto deadline = clock.steady_now() + std::chrono::seconds(authorization.expires_in);
  std::uint64_t interval = authorization.interval;
  while (true) {
    // The sleep comes before the first request too, and the deadline is checked after it, so no
    // poll is sent once the code has expired.
    co_await sleeper.sleep(std::chrono::seconds(interval));
    if (clock.steady_now() > deadline) co_return std::unexpected(AuthError(AuthError::TimedOut{}));

    SecretText form;
    pair(form, "grant_type", device_grant);
    pair(form, "client_id", client_id);
    pair(form, "device_code", authorization.device_code.expose());
    auto answer = co_await post_form(server, server.metadata.token_endpoint, form.expose());
    // Cleared after every attempt, whatever the answer was.
    form.clear();
    if (!answer) co_return std::unexpected(std::move(answer.error()));

    auto poll = device_poll(answer->status, answer->body.expose());
    // A reading error, such as a refusal, ends the loop at once.
    if (!poll) co_return std::unexpected(std::move(poll.error()));
    switch (poll->kind) {
      case DevicePoll::Kind::pending:
        break;
      case DevicePoll::Kind::slow_down:
        // The increase lasts for the rest of the loop: an interval of 5 becomes 10, then 15 after
        // a second slow_down.
        interval += slow_down_step;
        break;
      case DevicePoll::Kind::token:
        co_return std::move(*poll->token);
    }
  }
}

platform::Task<bool> revoke(const SignInServer& server, const Credential& credential) {
  const auto& endpoint = server.metadata.revocation_endpoint;
  // No revocation endpoint means no request and false.
  if (!endpoint) co_return false;
  // Pointers into the credential, which must stay alive until the task finishes.
  std::vector<const SecretText*> tokens;
  if (credential.refresh_token()) tokens.push_back(&*credential.refresh_token());
  tokens.push_back(&credential.access_token());

  bool revoked = false;
  for (const SecretText* token : tokens) {
    // With both tokens empty nothing is sent and the result is false.
    if (token->empty()) continue;
    SecretText form;
    pair(form, "token", token->expose());
    // A credential without a client id sends an empty client_id.
    pair(form, "client_id", credential.client_id().value_or(""));
    auto answer = co_await post_form(server, *endpoint, form.expose());
    // A failed or non-2xx request is ignored and the next token is still tried.
    if (answer && is_success(answer->status)) revoked = true;
  }
  co_return revoked;
}

}  // namespace quenlor::login
