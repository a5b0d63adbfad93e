// The answers of a token endpoint: the body of a successful answer, an OAuth error answer, a
// device-code poll, and the credential a good answer makes, stored and read back.
#include "auth/device.h"
#include "auth/token_response.h"
#include "harness.h"

namespace quenlor::fuzz {

namespace {

void check_answer(const TokenResponse& answer) {
  check(!answer.access_token.expose().empty(), "a token answer's access token is never empty");
  check(answer.expires_in >= 1 && answer.expires_in <= 86400, "a token answer expires within 1 s to 24 h");
  check(!answer.refresh_token || !answer.refresh_token->expose().empty(),
        "a token answer's refresh token is never empty");
}

}  // namespace

void read_one(std::string_view input) {
  (void)login::token_error(input);
  for (const std::uint16_t status : {200, 400, 401, 503}) {
    auto answer = login::token_answer(status, input);
    if (answer) check_answer(*answer);
    auto poll = login::device_poll(status, input);
    if (poll && poll->token) check_answer(*poll->token);
  }

  auto answer = TokenResponse::parse(input);
  if (!answer) return;
  check_answer(*answer);
  static const Metadata metadata = [] {
    const auto parsed = Metadata::parse(
        R"({"issuer":"https://h","authorization_endpoint":"https://h/a","token_endpoint":"https://h/t"})",
        *Issuer::parse("https://h"));
    check(parsed.has_value(), "the fixed metadata reads");
    return *parsed;
  }();
  const auto made = login::credential(CredentialKind::person, metadata, "https://h/api/v1", "client",
                                      std::move(*answer), 1'800'000'000);
  if (!made) return;  // an access token that no credential may hold
  check(made->expires_at().has_value(), "the credential of a token answer expires");
  // What a sign-in stores, the next command reads back as the same credential.
  const auto record = made->to_storable_record();
  if (!record) return;
  const auto stored = Credential::from_record(record->expose(), "default");
  check(stored.has_value() && *stored == *made, "a stored sign-in reads back as itself");
}

}  // namespace quenlor::fuzz
