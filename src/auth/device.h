#pragma once
// The two answers of the device-code sign-in: the device authorization answer, and the answer to
// each poll of the token endpoint.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "auth/auth_error.h"
#include "auth/profile.h"
#include "auth/secret_text.h"
#include "auth/token_response.h"

namespace quenlor {

// A checked device authorization answer.
struct DeviceAuthorization {
  SecretText device_code;                                // never empty; sent back with every poll, never shown
  std::string user_code;                                 // never empty, no control character; shown to the person
  std::string verification_uri;                          // the device page, on the issuer
  std::optional<std::string> verification_uri_complete;  // the same with the user code filled in
  std::uint64_t expires_in = 0;                          // seconds, 1 to 1800
  std::uint64_t interval = 0;                            // seconds to wait before each poll, 1 to 60

  // Reads and checks a device authorization answer: the device pages must lie on `issuer` and be
  // safe endpoints; the times are held within their ranges.
  static std::expected<DeviceAuthorization, AuthError> parse(std::string_view body, const Issuer& issuer);
};

// The outcome of one poll that did not fail.
struct DevicePoll {
  enum class Kind : std::uint8_t {
    pending,    // the person has not answered yet
    slow_down,  // the server asks for slower polling
    token,      // the sign-in is approved; `token` holds the checked answer
  };
  Kind kind = Kind::pending;
  std::optional<TokenResponse> token;

  static DevicePoll pending() { return {Kind::pending, std::nullopt}; }
  static DevicePoll slow_down() { return {Kind::slow_down, std::nullopt}; }
  static DevicePoll approved(TokenResponse answer) { return {Kind::token, std::move(answer)}; }
};

namespace login {

// Classifies the answer to one poll of the token endpoint.
std::expected<DevicePoll, AuthError> device_poll(std::uint16_t status, std::string_view body);

}  // namespace login
}  // namespace quenlor
