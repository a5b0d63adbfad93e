#pragma once
// The PKCE code challenge (method S256).

#include <string>
#include <string_view>

namespace quenlor::login {

// The unpadded base64url text of the SHA-256 digest of the verifier's bytes.
std::string pkce_challenge(std::string_view verifier);

}  // namespace quenlor::login
