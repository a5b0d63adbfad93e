#pragma once
// The PKCE code challenge (method S256).

#include <expected>
#include <string>
#include <string_view>

#include "auth/auth_error.h"

namespace quenlor::login {

// The unpadded base64url text of the SHA-256 digest of the verifier's bytes. libcrypto, whose
// SHA-256 it uses, is loaded on the first call; a libcrypto that can't be loaded is
// `AuthError::Installation`.
std::expected<std::string, AuthError> pkce_challenge(std::string_view verifier);

}  // namespace quenlor::login
