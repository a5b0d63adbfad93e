#pragma once
// The keychain store: one item of the system keychain per sign-in, addressed by the program's
// service name and the key text, whose secret is the stored credential record. The settings
// folder holds only the refresh locks.

#include <filesystem>

#include "auth/store.h"
#include "platform/keychain.h"

namespace quenlor {

class KeyringStore final : public Store {
public:
  KeyringStore(platform::Keychain& keychain, std::filesystem::path folder)
      : keychain_(keychain), folder_(std::move(folder)) {}

  StoreKind kind() const override { return StoreKind::keyring; }
  std::expected<std::optional<Credential>, AuthError> load(const ProfileKey& key) override;
  std::expected<void, AuthError> save(const ProfileKey& key, const Credential& credential) override;
  std::expected<bool, AuthError> remove(const ProfileKey& key) override;
  std::expected<std::optional<RefreshLock>, AuthError> refresh_lock(const ProfileKey& key) override;

private:
  platform::Keychain& keychain_;
  std::filesystem::path folder_;
};

}  // namespace quenlor
