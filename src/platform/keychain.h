#pragma once
// The system keychain as the credential stores use it: items addressed by a service name and an
// account, each holding one secret, which can be saved (added or replaced), loaded and deleted.
//
// On Linux the keychain is the desktop session's Secret Service (GNOME Keyring, KWallet and the
// like), reached through libsecret, which is loaded the first time an item is actually used.
// Items live in the session's default collection.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace quenlor::platform {

// What went wrong, in the classes a user can act on.
enum class KeychainFailure {
  unreachable,  // no session bus or provider, no default collection, or it stays locked
  failed,       // the keychain service failed a call
  refused,      // the layer refused a value, or the call could not be started; the text says why
  no_answer,    // the keychain took longer than the call's bound; the text says how long
  stopped,      // the interrupt ended the wait for the call
};

struct KeychainError {
  KeychainFailure failure;
  std::string text;  // a description for people (for `refused` and `no_answer`, the one shown)

  bool operator==(const KeychainError&) const = default;
};

// The handle of one item: the service name and the account, both checked texts.
class KeychainItem {
public:
  // Refuses texts a keychain cannot address items by: empty, not UTF-8, or holding a NUL byte.
  static std::expected<KeychainItem, KeychainError> make(std::string_view service, std::string_view account);

  const std::string& service() const noexcept { return service_; }
  const std::string& account() const noexcept { return account_; }

private:
  KeychainItem(std::string service, std::string account)
      : service_(std::move(service)), account_(std::move(account)) {}

  std::string service_;
  std::string account_;
};

enum class KeychainRead {
  found,      // the secret's bytes were handed to the reader
  none,       // no such item
  malformed,  // the item exists but holds no readable secret
};

// Receives the bytes of a secret; they are valid only during the call, and the receiver copies
// what it keeps into a holder that wipes itself.
using SecretReader = std::function<void(std::string_view secret)>;

class Keychain {
public:
  virtual ~Keychain() = default;

  // Adds the item with `secret`, or replaces the secret of the existing item.
  virtual std::expected<void, KeychainError> save(const KeychainItem& item, std::string_view secret) = 0;
  // Hands the item's secret to `read` when there is one.
  virtual std::expected<KeychainRead, KeychainError> load(const KeychainItem& item, const SecretReader& read) = 0;
  // Deletes the item: true when it existed, false when there was none.
  virtual std::expected<bool, KeychainError> remove(const KeychainItem& item) = 0;
};

// The system keychain, made the first time it is asked for (safe from any thread). Making it
// touches nothing and cannot fail: an unusable keychain shows up as errors of its operations.
Keychain& system_keychain();

}  // namespace quenlor::platform
