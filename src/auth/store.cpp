/*
 * Opens the store of a `StoreKind`, and derives file stems and keychain items from a
 * `ProfileKey`'s text. `open` only constructs the store object and touches no disk.
 * `keyring_failure` and `file_failure` turn platform errors into `AuthError::Store` texts.
 */
#include "auth/store.h"

#include "auth/file_store.h"
#include "auth/keyring_store.h"
#include "auth/memory_store.h"

namespace quenlor::store {

std::expected<std::shared_ptr<Store>, AuthError> open(StoreKind kind, const std::filesystem::path& folder,
                                                      platform::KeychainWait keychain_wait) {
  switch (kind) {
    case StoreKind::keyring:
      return std::make_shared<KeyringStore>(platform::system_keychain(), folder, keychain_wait);
    case StoreKind::file:
      return std::make_shared<FileStore>(folder);
    case StoreKind::ephemeral:
      return std::make_shared<MemoryStore>();
  }
  // A value outside the three kinds falls through the switch and gets a memory store.
  return std::make_shared<MemoryStore>();
}

std::string file_stem(const ProfileKey& key) {
  static constexpr char hex[] = "0123456789abcdef";
  const std::string text = key.text();
  std::string stem;
  stem.reserve(text.size() * 2);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Each byte becomes two lower-case hex digits, high nibble first, so the stem is twice the key
    // text's length; for example, a 17-byte key text gives 34 digits.
    stem += hex[byte >> 4];
    stem += hex[byte & 0xF];
  }
  return stem;
}

std::expected<platform::KeychainItem, AuthError> keyring_entry(const ProfileKey& key) {
  auto item = platform::KeychainItem::make(keychain_service, key.text());
  if (!item) return std::unexpected(keyring_failure(item.error()));
  return std::move(*item);
}

AuthError keyring_failure(const platform::KeychainError& error) {
  // Only unreachable and failed get fixed texts. Refused, no_answer and stopped keep the keychain
  // layer's own text.
  switch (error.failure) {
    case platform::KeychainFailure::unreachable:
      return AuthError::Store{StoreKind::keyring, "the keychain is not reachable"};
    case platform::KeychainFailure::failed:
      return AuthError::Store{StoreKind::keyring, "the keychain service is not running"};
    case platform::KeychainFailure::refused:
    case platform::KeychainFailure::no_answer:
    case platform::KeychainFailure::stopped:
      break;
  }
  return AuthError::Store{StoreKind::keyring, error.text};
}

AuthError file_failure(const std::filesystem::path& folder, const platform::IoError& error, StoreKind kind) {
  // The folder, ": ", then the I/O error's text; for example, "/cfg/quenlor: Permission denied (os
  // error 13)".
  return AuthError::Store{kind, folder.string() + ": " + error.text()};
}

}  // namespace quenlor::store
