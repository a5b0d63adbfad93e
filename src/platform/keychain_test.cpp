/*
 * Checks which texts `KeychainItem::make` accepts as service and account, and that the shared
 * system keychain is created once without loading libsecret.
 */
#include "platform/keychain.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace quenlor::platform {
namespace {

TEST(KeychainItem, AddressesOnlyUtf8TextWithoutNul) {
  const auto item = KeychainItem::make("com.quenlor.cli", "https://h#default");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->service(), "com.quenlor.cli");
  EXPECT_EQ(item->account(), "https://h#default");
  EXPECT_TRUE(KeychainItem::make("s", "https://h\xC3\xA9#default"));

  const KeychainError bad_account{KeychainFailure::refused,
                                  "the keychain item's account must be UTF-8 text without NUL bytes"};
  EXPECT_EQ(KeychainItem::make("s", "").error(), bad_account);
  EXPECT_EQ(KeychainItem::make("s", "a\xFF").error(), bad_account);
  // A three-byte view with a NUL in the middle is refused, even though the bytes around it are
  // plain ASCII.
  EXPECT_EQ(KeychainItem::make("s", std::string_view("a\0b", 3)).error(), bad_account);
  EXPECT_EQ(KeychainItem::make("", "a").error().failure, KeychainFailure::refused);
}

TEST(SystemKeychain, IsMadeOnceWithoutLoadingLibsecret) {
  Keychain& first = system_keychain();
  EXPECT_EQ(&first, &system_keychain());
  // With `RTLD_NOLOAD`, `dlopen` returns null unless the library is already loaded, so this proves
  // that creating the keychain did not load libsecret.
  EXPECT_EQ(::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
}  // namespace quenlor::platform
