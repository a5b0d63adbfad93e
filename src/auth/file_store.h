#pragma once
// The file store: one file per sign-in in the settings folder, "{stem}.json" with mode 0600,
// holding the stored credential record and nothing else. A save writes a temporary file beside
// it and renames it over the old one, so readers see the old record or the new one, never part
// of one.

#include <filesystem>

#include "auth/store.h"

namespace quenlor {

class FileStore final : public Store {
public:
  explicit FileStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  StoreKind kind() const override { return StoreKind::file; }
  std::expected<std::optional<Credential>, AuthError> load(const ProfileKey& key) override;
  std::expected<void, AuthError> save(const ProfileKey& key, const Credential& credential) override;
  std::expected<bool, AuthError> remove(const ProfileKey& key) override;
  std::expected<std::optional<RefreshLock>, AuthError> refresh_lock(const ProfileKey& key) override;

  // Where the record of `key` is kept.
  std::filesystem::path path(const ProfileKey& key) const;

private:
  std::filesystem::path folder_;
};

}  // namespace quenlor
