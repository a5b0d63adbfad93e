#include "auth/pkce.h"

#include <dlfcn.h>
#include <openssl/sha.h>

#include "auth/random.h"
#include "auth/stop.h"

namespace quenlor::login {
namespace {

using Sha256 = decltype(&::SHA256);

// libcrypto's SHA-256, loaded on first use: linking libcrypto would add its loading and start-up
// work to every run of the program, also to the many that never sign in.
Sha256 sha256() {
  static const Sha256 function = [] {
    void* library = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    void* symbol = library != nullptr ? dlsym(library, "SHA256") : nullptr;
    if (symbol == nullptr) stop_program("libcrypto loads");
    return reinterpret_cast<Sha256>(symbol);
  }();
  return function;
}

}  // namespace

std::string pkce_challenge(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  sha256()(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64url(digest);
}

}  // namespace quenlor::login
