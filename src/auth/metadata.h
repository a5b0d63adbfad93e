#pragma once
// A sign-in server's authorization-server metadata document, checked against the issuer that
// was asked for.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/auth_error.h"
#include "auth/profile.h"

namespace quenlor {

struct Metadata {
  // Always the issuer the caller expected (the document named the same origin).
  Issuer issuer;
  std::string authorization_endpoint;
  std::string token_endpoint;
  std::optional<std::string> registration_endpoint;
  std::optional<std::string> revocation_endpoint;
  std::optional<std::string> device_authorization_endpoint;
  // In the document's order, duplicates kept; never empty ("authorization_code" when the
  // document lists none).
  std::vector<std::string> grant_types_supported;

  // Reads and checks a metadata document. Every endpoint kept is https, or http on this
  // computer, and exactly as the document wrote it.
  static std::expected<Metadata, AuthError> parse(std::string_view body, const Issuer& expected);

  // Whether the server offers the device-code flow: a device authorization endpoint, and the
  // device-code grant among the grant types.
  bool supports_device_code() const;
};

namespace login {

// An absent endpoint stays absent; a present one comes back unchanged when it is safe to send
// secrets to, else `AuthError::Unexpected` "unsafe endpoint {}".
std::expected<std::optional<std::string>, AuthError> optional_endpoint(std::optional<std::string> endpoint);

}  // namespace login
}  // namespace quenlor
