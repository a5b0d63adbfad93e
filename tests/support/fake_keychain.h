#pragma once
// A keychain in memory for tests: it behaves as the system keychain does, and can be told to
// fail, or to hold what no well-behaved writer stores.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/keychain.h"

namespace quenlor::test {

class FakeKeychain final : public platform::Keychain {
public:
  std::expected<void, platform::KeychainError> save(const platform::KeychainItem& item,
                                                    std::string_view secret) override;
  std::expected<platform::KeychainRead, platform::KeychainError> load(const platform::KeychainItem& item,
                                                                      const platform::SecretReader& read) override;
  std::expected<bool, platform::KeychainError> remove(const platform::KeychainItem& item) override;

  // From now on every operation fails with `error` (none: they work again).
  void fail_with(std::optional<platform::KeychainError> error);
  // Makes the item hold these bytes as they are (not UTF-8, for one).
  void put(const platform::KeychainItem& item, std::string bytes);
  // Makes the item one whose secret cannot be read.
  void put_malformed(const platform::KeychainItem& item);
  // The item's secret, when it holds a readable one.
  std::optional<std::string> secret(const platform::KeychainItem& item) const;

private:
  using Key = std::pair<std::string, std::string>;
  static Key key_of(const platform::KeychainItem& item) { return {item.service(), item.account()}; }

  mutable std::mutex mutex_;
  std::map<Key, std::optional<std::string>> items_;  // none: malformed
  std::optional<platform::KeychainError> failure_;
};

}  // namespace quenlor::test
