#pragma once
// Random texts for sign-in (the state and the PKCE verifier), drawn from the system's entropy
// source and written in base64url.

#include <cstddef>
#include <span>
#include <string>

namespace quenlor::login {

// RFC 4648 section 5 base64url of `bytes`, without padding (3 bytes give 4 characters, a final
// byte 2 and a final pair of bytes 3).
std::string base64url(std::span<const unsigned char> bytes);

// The base64url text of `n` random bytes. The bytes are wiped once encoded. A failing entropy
// source stops the program: there is no fallback source.
std::string random_text(std::size_t n);

}  // namespace quenlor::login
