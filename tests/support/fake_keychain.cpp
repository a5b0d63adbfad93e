/*
 * Keeps the keychain in a map keyed by service and account, where an empty optional marks an
 * unreadable item. Every method holds the one mutex while it runs, so threads can share the fake.
 * A failure set by `fail_with` makes `save`, `load` and `remove` return it. `put`, `put_malformed`
 * and `secret` ignore that failure.
 */
#include "fake_keychain.h"

namespace quenlor::test {

using platform::KeychainError;
using platform::KeychainItem;
using platform::KeychainRead;
using platform::SecretReader;

std::expected<void, KeychainError> FakeKeychain::save(const KeychainItem& item, std::string_view secret) {
  const std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  items_[key_of(item)] = std::string(secret);
  return {};
}

std::expected<KeychainRead, KeychainError> FakeKeychain::load(const KeychainItem& item, const SecretReader& read) {
  const std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  const auto found = items_.find(key_of(item));
  if (found == items_.end()) return KeychainRead::none;
  // A malformed entry reports `malformed` without calling `read`.
  if (!found->second) return KeychainRead::malformed;
  // `read` runs while the mutex is held.
  read(*found->second);
  return KeychainRead::found;
}

std::expected<bool, KeychainError> FakeKeychain::remove(const KeychainItem& item) {
  const std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  // An item that is not there gives false, not an error.
  return items_.erase(key_of(item)) > 0;
}

void FakeKeychain::fail_with(std::optional<KeychainError> error) {
  const std::lock_guard lock(mutex_);
  failure_ = std::move(error);
}

void FakeKeychain::put(const KeychainItem& item, std::string bytes) {
  const std::lock_guard lock(mutex_);
  items_[key_of(item)] = std::move(bytes);
}

void FakeKeychain::put_malformed(const KeychainItem& item) {
  const std::lock_guard lock(mutex_);
  items_[key_of(item)] = std::nullopt;
}

std::optional<std::string> FakeKeychain::secret(const KeychainItem& item) const {
  const std::lock_guard lock(mutex_);
  const auto found = items_.find(key_of(item));
  if (found == items_.end()) return std::nullopt;
  return found->second;
}

}  // namespace quenlor::test
