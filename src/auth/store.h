#pragma once
// Credential stores: where a stored sign-in is kept, per issuer and profile. Every store keeps
// exactly the stored credential record and nothing else:
//   - `KeyringStore`: an item of the system keychain (the default);
//   - `FileStore`: a file in the settings folder that only the user can read;
//   - `MemoryStore`: the memory of the running command.
// All operations block (file system, keychain, flock).

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "auth/auth_error.h"
#include "auth/credential.h"
#include "auth/profile.h"
#include "auth/refresh_lock.h"
#include "platform/files.h"
#include "platform/keychain.h"
#include "platform/keychain_bounded.h"

namespace quenlor {

class Store {
public:
  virtual ~Store() = default;

  virtual StoreKind kind() const = 0;
  // The stored credential; none when nothing is stored under the key.
  virtual std::expected<std::optional<Credential>, AuthError> load(const ProfileKey& key) = 0;
  // Replaces what is stored under the key.
  virtual std::expected<void, AuthError> save(const ProfileKey& key, const Credential& credential) = 0;
  // Removes what is stored: true when something was, false when nothing was.
  virtual std::expected<bool, AuthError> remove(const ProfileKey& key) = 0;
  // The refresh lock of the key, waiting for it; none for a store that needs no lock between
  // processes.
  virtual std::expected<std::optional<RefreshLock>, AuthError> refresh_lock(const ProfileKey& key) = 0;
};

namespace store {

// The keychain's service name of every item: a fixed reverse-DNS identifier of the program.
inline constexpr std::string_view keychain_service = "com.quenlor.cli";

// A store of `kind` over the settings folder; nothing is read, created or checked on disk. The
// keyring store uses the system keychain, each call waited for as `keychain_wait` allows.
std::expected<std::shared_ptr<Store>, AuthError> open(StoreKind kind, const std::filesystem::path& folder,
                                                      platform::KeychainWait keychain_wait = {});

// The lower-case hexadecimal form of the key text's bytes: the stem of the key's file names.
std::string file_stem(const ProfileKey& key);

// The keychain item of the key.
std::expected<platform::KeychainItem, AuthError> keyring_entry(const ProfileKey& key);

// A keychain error as `AuthError::Store` of kind keyring: "the keychain is not reachable", "the
// keychain service is not running", or the keychain layer's own description (of a value it
// refused, a call it could not start, a call that took longer than its bound, or one that the
// interrupt ended).
AuthError keyring_failure(const platform::KeychainError& error);

// An I/O error as `AuthError::Store` of `kind` (file, unless a keychain store's lock reports
// it): "{folder}: {error}".
AuthError file_failure(const std::filesystem::path& folder, const platform::IoError& error,
                       StoreKind kind = StoreKind::file);

}  // namespace store
}  // namespace quenlor
