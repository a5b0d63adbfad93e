#pragma once
// The memory store: the records of this process only, lost when it ends. It needs no lock
// between processes.

#include <map>
#include <mutex>
#include <string>

#include "auth/secret_text.h"
#include "auth/store.h"

namespace quenlor {

class MemoryStore final : public Store {
public:
  StoreKind kind() const override { return StoreKind::ephemeral; }
  std::expected<std::optional<Credential>, AuthError> load(const ProfileKey& key) override;
  std::expected<void, AuthError> save(const ProfileKey& key, const Credential& credential) override;
  std::expected<bool, AuthError> remove(const ProfileKey& key) override;
  std::expected<std::optional<RefreshLock>, AuthError> refresh_lock(const ProfileKey& key) override;

private:
  std::mutex mutex_;
  std::map<std::string, SecretText> records_;  // by key text
};

}  // namespace quenlor
