#include "platform/keychain.h"

#include "platform/keychain_secret_service.h"
#include "unicode/utf8.h"

namespace quenlor::platform {

namespace {

std::expected<void, KeychainError> check_name(std::string_view what, std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos || !unicode::is_utf8(text)) {
    return std::unexpected(KeychainError{KeychainFailure::refused, "the keychain item's " + std::string(what) +
                                                                       " must be UTF-8 text without NUL bytes"});
  }
  return {};
}

}  // namespace

std::expected<KeychainItem, KeychainError> KeychainItem::make(std::string_view service, std::string_view account) {
  if (auto ok = check_name("service name", service); !ok) return std::unexpected(ok.error());
  if (auto ok = check_name("account", account); !ok) return std::unexpected(ok.error());
  return KeychainItem(std::string(service), std::string(account));
}

Keychain& system_keychain() {
  // Built once, on first use, by the language's thread-safe initialisation of statics. Building
  // it loads nothing: libsecret is opened when an item is first used. It is never destroyed: a
  // thread that an interrupted command left inside a keychain call may still use it while the
  // process exits.
  static SecretServiceKeychain* const keychain = new SecretServiceKeychain;
  return *keychain;
}

}  // namespace quenlor::platform
