/*
 * Turns a token endpoint's answer into a checked TokenResponse and then a Credential. parse reads
 * the body into TokenDocument through its field layout, then checks the token type, then the
 * access token and expiry, so the first broken rule names the error. token_answer sends 2xx bodies
 * to parse and other bodies to token_error. credential consumes a TokenResponse and moves its
 * secrets into the new Credential.
 */
#include "auth/token_response.h"

#include <fmt/format.h>

#include <utility>

#include "auth/answer.h"
#include "base/ascii.h"
#include "json/parse.h"
#include "output/text.h"

namespace quenlor {
namespace {

constexpr std::uint64_t longest_expiry = 86400;  // one day

// The answer as it is read, before any check.
struct TokenDocument {
  SecretText access_token;
  std::string token_type;
  std::uint64_t expires_in = 0;
  std::optional<SecretText> refresh_token;
  std::optional<std::string> scope;

  static const json::RecordLayout& json_layout();
};

using json::field;
using json::Presence;
// Entry order is also the position order of the array form: ["a","Bearer",3600,"r","s"] fills
// access_token, token_type, expires_in, refresh_token and scope.
constexpr json::FieldLayout token_fields[] = {
    field<&TokenDocument::access_token>("access_token", Presence::required),
    field<&TokenDocument::token_type>("token_type", Presence::required),
    field<&TokenDocument::expires_in>("expires_in", Presence::required),
    field<&TokenDocument::refresh_token>("refresh_token"),
    field<&TokenDocument::scope>("scope"),
};

// With exact_array_length, the tests show arrays of three, four or six entries refused, so absent
// optional members must be written as null.
const json::RecordLayout& TokenDocument::json_layout() {
  // The array form holds all five values, null where a member may be null.
  static constexpr json::RecordLayout layout{
      .name = "TokenResponse", .fields = token_fields, .exact_array_length = true};
  return layout;
}

}  // namespace

std::expected<TokenResponse, AuthError> TokenResponse::parse(std::string_view body) {
  auto document = login::read_answer<TokenDocument>(body);
  if (!document) return login::unexpected_answer("not an OAuth token response");
  // Whole-string comparison that folds only A-Z: "BEARER" passes, while "Bearer " or "Bearer1"
  // fails.
  if (!base::equals_ignoring_ascii_case(document->token_type, "bearer")) {
    return login::unexpected_answer(
        fmt::format("token type {}, expected Bearer", text::debug_quote(document->token_type)));
  }
  // Runs after the type check, so a body with type "Bearer1" and expiry 0 reports the type;
  // expiries 0 and 86401 fail here, while 1 and 86400 pass.
  if (document->access_token.empty() || document->expires_in < 1 || document->expires_in > longest_expiry) {
    return login::unexpected_answer("empty access token or an expiry outside 1 s to 24 h");
  }
  TokenResponse answer{.access_token = std::move(document->access_token),
                       .expires_in = document->expires_in,
                       .refresh_token = std::nullopt,
                       .scope = std::move(document->scope)};
  // An empty refresh token is dropped, which keeps TokenResponse's never-empty rule; null already
  // reads as none.
  if (document->refresh_token && !document->refresh_token->empty()) {
    answer.refresh_token = std::move(document->refresh_token);
  }
  return answer;
}

namespace login {

std::optional<std::string> token_error(std::string_view body) {
  const auto document = json::parse(body);
  if (!document || !document->is_object()) return std::nullopt;
  const auto* error = document->get_object().if_contains("error");
  if (error == nullptr || !error->is_string()) return std::nullopt;
  return std::string(error->get_string());
}

std::expected<TokenResponse, AuthError> token_answer(std::uint16_t status, std::string_view body) {
  if (is_success(status)) return TokenResponse::parse(body);
  const auto code = token_error(body);
  if (!code) return unexpected_answer(fmt::format("the token endpoint answered HTTP {}", status));
  // Exact, case-sensitive match: "ACCESS_DENIED" gets the general refusal message.
  if (*code == "access_denied") return std::unexpected(AuthError(AuthError::Denied{}));
  return unexpected_answer(fmt::format("the sign-in was refused ({}); start it again", *code));
}

std::expected<Credential, AuthError> credential(CredentialKind kind, const Metadata& metadata,
                                                std::string_view resource, std::string_view client_id,
                                                TokenResponse answer, std::uint64_t now) {
  auto made = Credential::create(kind, metadata.issuer, resource, std::move(answer.access_token));
  if (!made) return made;  // the refresh token is wiped as `answer` goes
  Credential credential = std::move(*made);

  // Example: now 1000 and expires_in 3600 give 4600; near the top of the 64-bit range the sum
  // stays at the maximum.
  credential.set_expires_at(credential::time_after(now, answer.expires_in));
  // Only here do client_id and the token endpoint reach the credential, so a credential without a
  // refresh token carries neither.
  if (answer.refresh_token) {
    credential =
        std::move(credential).with_refresh(std::move(*answer.refresh_token), client_id, metadata.token_endpoint);
  }
  if (answer.scope) credential.set_scope(credential::split_scope(*answer.scope));
  return credential;
}

}  // namespace login
}  // namespace quenlor
