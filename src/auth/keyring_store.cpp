/*
 * Maps each Store operation onto one keychain item named from the key, and turns keychain failures
 * into store errors through store::keyring_failure. Refresh locks come from lock files in folder_
 * instead of the keychain.
 */
#include "auth/keyring_store.h"

#include "unicode/utf8.h"

namespace quenlor {

std::expected<std::optional<Credential>, AuthError> KeyringStore::load(const ProfileKey& key) {
  // Building the item can fail for a key text the keychain cannot use; that error is returned
  // unchanged.
  auto item = store::keyring_entry(key);
  if (!item) return std::unexpected(std::move(item.error()));
  SecretText text;
  // The secret is collected through the callback into SecretText.
  auto read = keychain_.load(*item, [&text](std::string_view secret) { text.append(secret); });
  if (!read) return std::unexpected(store::keyring_failure(read.error()));
  const auto unreadable = [&key] {
    return std::unexpected(AuthError::SignedOut{key.profile(), SignedOutReason::unreadable});
  };
  // An absent item means no sign-in. A malformed item, or bytes that are not UTF-8, means a
  // sign-in exists but cannot be read.
  switch (*read) {
    case platform::KeychainRead::none:
      return std::nullopt;
    case platform::KeychainRead::malformed:
      return unreadable();
    case platform::KeychainRead::found:
      break;
  }
  if (!unicode::is_utf8(text.expose())) return unreadable();
  return Credential::from_record(text.expose(), key.profile());
}

std::expected<void, AuthError> KeyringStore::save(const ProfileKey& key, const Credential& credential) {
  auto item = store::keyring_entry(key);
  if (!item) return std::unexpected(std::move(item.error()));
  // The record is made before the keychain is touched, so a credential that cannot be stored
  // leaves the old item in place.
  auto record = credential.to_storable_record();
  if (!record) return std::unexpected(std::move(record.error()));
  if (auto saved = keychain_.save(*item, record->expose()); !saved) {
    return std::unexpected(store::keyring_failure(saved.error()));
  }
  return {};
}

std::expected<bool, AuthError> KeyringStore::remove(const ProfileKey& key) {
  auto item = store::keyring_entry(key);
  if (!item) return std::unexpected(std::move(item.error()));
  auto removed = keychain_.remove(*item);
  if (!removed) return std::unexpected(store::keyring_failure(removed.error()));
  // True only when there was an item to delete.
  return *removed;
}

std::expected<std::optional<RefreshLock>, AuthError> KeyringStore::refresh_lock(const ProfileKey& key) {
  return store::lock_file(folder_, key, StoreKind::keyring);
}

}  // namespace quenlor
