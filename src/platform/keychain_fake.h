#pragma once
// A keychain in memory for tests: it behaves as the system keychain does, and can be told to
// fail, or to hold what no well-behaved writer stores.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/keychain.h"

namespace quenlor::platform {

class FakeKeychain final : public Keychain {
public:
  std::expected<void, KeychainError> save(const KeychainItem& item,
                                          std::string_view secret) override;
  std::expected<KeychainRead, KeychainError> load(const KeychainItem& item,
                                                  const SecretReader& read) override;
  std::expected<bool, KeychainError> remove(const KeychainItem& item) override;

  // From now on every operation fails with `error` (none: they work again).
  void fail_with(std::optional<KeychainError> error);
  // Makes the item hold these bytes as they are (not UTF-8, for one).
  void put(const KeychainItem& item, std::string bytes);
  // Makes the item one whose secret cannot be read.
  void put_malformed(const KeychainItem& item);
  // The item's secret, when it holds a readable one.
  std::optional<std::string> secret(const KeychainItem& item) const;

private:
  using Key = std::pair<std::string, std::string>;
  static Key key_of(const KeychainItem& item) { return {item.service(), item.account()}; }

  mutable std::mutex mutex_;
  std::map<Key, std::optional<std::string>> items_;  // none: malformed
  std::optional<KeychainError> failure_;
};

}  // namespace quenlor::platform
