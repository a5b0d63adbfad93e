#include "auth/pkce.h"

#include <openssl/sha.h>

#include "auth/random.h"

namespace quenlor::login {

std::string pkce_challenge(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64url(digest);
}

}  // namespace quenlor::login
