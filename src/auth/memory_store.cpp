/*
 * Keeps each record as text in a map keyed by the key's text, with one mutex guarding every
 * access. Records live only as long as this store.
 */
#include "auth/memory_store.h"

namespace quenlor {

std::expected<std::optional<Credential>, AuthError> MemoryStore::load(const ProfileKey& key) {
  const std::lock_guard lock(mutex_);
  const auto found = records_.find(key.text());
  if (found == records_.end()) return std::nullopt;
  return Credential::from_record(found->second.expose(), key.profile());
}

std::expected<void, AuthError> MemoryStore::save(const ProfileKey& key, const Credential& credential) {
  // Encoding happens outside the lock, so a credential that fails leaves any earlier record in
  // place.
  auto record = credential.to_storable_record();
  if (!record) return std::unexpected(std::move(record.error()));
  const std::lock_guard lock(mutex_);
  records_.insert_or_assign(key.text(), std::move(*record));  // an earlier record is wiped
  return {};
}

std::expected<bool, AuthError> MemoryStore::remove(const ProfileKey& key) {
  const std::lock_guard lock(mutex_);
  // True only when a record existed under the key.
  return records_.erase(key.text()) > 0;
}

std::expected<std::optional<RefreshLock>, AuthError> MemoryStore::refresh_lock(const ProfileKey&) {
  // No lock file is made for this store; callers get nullopt.
  return std::nullopt;
}

}  // namespace quenlor
