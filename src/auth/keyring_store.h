#pragma once
// The keychain store: one item of the system keychain per sign-in, addressed by the program's
// service name and the key text, whose secret is the stored credential record. The settings
// folder holds only the refresh locks. Every keychain call is bounded (keychain_bounded.h): a
// keychain that does not answer in time, or the interrupt, ends it as a failure of the store.

#include <filesystem>

#include "auth/store.h"
#include "platform/keychain.h"
#include "platform/keychain_bounded.h"

namespace quenlor {

class KeyringStore final : public Store {
public:
  // `keychain` must live as long as the process: a call that `wait` left behind still uses it.
  KeyringStore(platform::Keychain& keychain, std::filesystem::path folder, platform::KeychainWait wait = {})
      : keychain_(keychain, wait), folder_(std::move(folder)) {}

  StoreKind kind() const override { return StoreKind::keyring; }
  std::expected<std::optional<Credential>, AuthError> load(const ProfileKey& key) override;
  std::expected<void, AuthError> save(const ProfileKey& key, const Credential& credential) override;
  std::expected<bool, AuthError> remove(const ProfileKey& key) override;
  std::expected<std::optional<RefreshLock>, AuthError> refresh_lock(const ProfileKey& key) override;

private:
  platform::BoundedKeychain keychain_;
  std::filesystem::path folder_;
};

}  // namespace quenlor
