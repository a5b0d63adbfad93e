/*
 * Implements the two HTTP exchanges of a sign-in on top of the platform HTTP client. `discover`
 * builds a client from the given options, fetches the well-known metadata document, turns down
 * every status but 200, and parses the body against the issuer. It returns the metadata together
 * with that same client. `post_form` then sends through that client, marking each request as never
 * to be repeated and as carrying a secret answer. It copies the answer body into `SecretText` and
 * overwrites the plain buffer before returning.
 */
#include "auth/sign_in_server.h"

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <utility>

#include "auth/answer.h"
#include "base/wipe.h"

namespace quenlor::login {
namespace {

// Wraps the client's description as `AuthError::Unreachable`, the error both coroutines return
// whenever `send` fails.
std::unexpected<AuthError> unreachable(std::string text) {
  return std::unexpected(AuthError(AuthError::Unreachable{std::move(text)}));
}

}  // namespace

platform::HttpClientOptions sign_in_client_options() {
  platform::HttpClientOptions options;
  options.timeout = std::chrono::seconds(30);
  return options;
}

platform::Task<std::expected<SignInServer, AuthError>> discover(platform::Runtime& runtime, Issuer issuer,
                                                                platform::HttpClientOptions options) {
  auto http = platform::HttpClient::create(runtime, std::move(options));
  if (!http) co_return std::unexpected(AuthError(AuthError::Installation{std::move(http.error())}));

  platform::HttpRequest request("GET", fmt::format("{}/.well-known/oauth-authorization-server", issuer.text()));
  request.header("accept", "application/json");
  auto answer = co_await http->send(std::move(request));
  if (!answer) co_return unreachable(std::move(answer.error().text));
  if (answer->status != 200) {
    // Redirects land here too, since the client does not follow them; for example, a 302 yields
    // "the sign-in metadata answered HTTP 302".
    co_return unexpected_answer(fmt::format("the sign-in metadata answered HTTP {}", answer->status));
  }
  auto metadata = Metadata::parse(answer->body, issuer);
  if (!metadata) co_return std::unexpected(std::move(metadata.error()));
  // The client is moved into the result, so later posts of the same sign-in go through this client
  // and its settings.
  co_return SignInServer{std::move(*metadata), std::move(*http)};
}

platform::Task<std::expected<FormAnswer, AuthError>> post_form(const SignInServer& server, std::string_view url,
                                                               std::string_view form) {
  platform::HttpRequest request("POST", std::string(url));
  request.header("content-type", "application/x-www-form-urlencoded");
  request.header("accept", "application/json");
  request.body.assign(form);     // wiped with the request
  request.repeatable = false;    // a form may spend a code or a token: never sent twice
  request.secret_answer = true;  // the answer may carry tokens
  auto answer = co_await server.http.send(std::move(request));
  if (!answer) co_return unreachable(std::move(answer.error().text));

  // The body is copied into `SecretText` first; the next line then overwrites the plain string in
  // place, so no token stays in the buffer that is freed with `answer`.
  FormAnswer result{answer->status, SecretText(answer->body)};
  base::wipe(answer->body.data(), answer->body.size());
  co_return result;
}

}  // namespace quenlor::login
