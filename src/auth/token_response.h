#pragma once
// Answers of a sign-in server's token endpoint, and the credential made from a good one.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "auth/auth_error.h"
#include "auth/credential.h"
#include "auth/metadata.h"
#include "auth/secret_text.h"

namespace quenlor {

// A checked token answer. It owns its secrets; dropping it wipes them.
struct TokenResponse {
  SecretText access_token;                  // never empty
  std::uint64_t expires_in = 0;             // seconds, 1 to 86400
  std::optional<SecretText> refresh_token;  // never empty when present
  std::optional<std::string> scope;         // exactly as the answer gave it

  // Reads and checks the body of a successful token answer: a bearer token type (letter case
  // aside), a non-empty access token and an expiry of 1 s to 24 h.
  static std::expected<TokenResponse, AuthError> parse(std::string_view body);
};

namespace login {

// The "error" code of an OAuth error answer: the string member "error" of a JSON object.
// Nothing for any other body.
std::optional<std::string> token_error(std::string_view body);

// The answer to an authorization-code exchange: a 2xx status gives the checked token answer;
// any other the refusal it names.
std::expected<TokenResponse, AuthError> token_answer(std::uint16_t status, std::string_view body);

// The credential of a checked token answer: expiring `expires_in` seconds after `now` (Unix
// seconds, saturating), renewable (with `client_id` and the token endpoint) only when the answer
// carried a refresh token, with the answer's scope split on white space.
std::expected<Credential, AuthError> credential(CredentialKind kind, const Metadata& metadata,
                                                std::string_view resource, std::string_view client_id,
                                                TokenResponse answer, std::uint64_t now);

}  // namespace login
}  // namespace quenlor
