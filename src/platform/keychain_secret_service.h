#pragma once
// The keychain over the freedesktop Secret Service (GNOME Keyring, KWallet, ...), through
// libsecret, which is loaded with dlopen the first time an item is used: commands that never
// touch the keychain do not pay for libsecret, GLib and D-Bus at start-up, and the program runs
// on machines without them (the keychain is then unreachable).
//
// Items live in the session's default collection, marked with the attributes "service" and
// "account". Reads and deletes search with the unlock flag and read the secret's bytes directly:
// libsecret's simple lookup answers "nothing" for a locked keyring and its simple delete reports
// success without deleting.

#include <memory>
#include <mutex>

#include "platform/keychain.h"

namespace quenlor::platform {

struct SecretLibrary;

class SecretServiceKeychain final : public Keychain {
public:
  SecretServiceKeychain();
  ~SecretServiceKeychain() override;

  std::expected<void, KeychainError> save(const KeychainItem& item, std::string_view secret) override;
  std::expected<KeychainRead, KeychainError> load(const KeychainItem& item, const SecretReader& read) override;
  std::expected<bool, KeychainError> remove(const KeychainItem& item) override;

private:
  // libsecret's functions, loaded once; an error when it cannot be loaded.
  std::expected<const SecretLibrary*, KeychainError> library();

  std::once_flag loaded_;
  std::unique_ptr<const SecretLibrary> library_;
  std::string load_error_;
};

}  // namespace quenlor::platform
