#include "auth/pkce.h"

#include <dlfcn.h>
#include <openssl/sha.h>

#include "auth/random.h"
#include "platform/shared_library.h"

namespace quenlor::login {
namespace {

using Sha256 = decltype(&::SHA256);

constexpr const char* library_file = "libcrypto.so.3";
constexpr std::string_view package = "libssl3";

// libcrypto's SHA-256, loaded on first use: linking libcrypto would add its loading and start-up
// work to every run of the program, also to the many that never sign in. The error says what to
// install.
const std::expected<Sha256, std::string>& sha256() {
  static const std::expected<Sha256, std::string> function = []() -> std::expected<Sha256, std::string> {
    auto library = platform::load_library(library_file, package);
    if (!library) return std::unexpected(std::move(library.error()));
    void* symbol = dlsym(*library, "SHA256");
    if (symbol == nullptr) return std::unexpected(platform::library_lacks(library_file, "SHA256", package));
    return reinterpret_cast<Sha256>(symbol);
  }();
  return function;
}

}  // namespace

std::expected<std::string, AuthError> pkce_challenge(std::string_view verifier) {
  const auto& hash = sha256();
  if (!hash) return std::unexpected(AuthError(AuthError::Installation{hash.error()}));
  unsigned char digest[SHA256_DIGEST_LENGTH];
  (*hash)(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64url(digest);
}

}  // namespace quenlor::login
