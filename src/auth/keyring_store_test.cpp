/*
 * Drives KeyringStore against test::FakeKeychain, whose stored items and failures each test sets
 * directly. This lets a test check items byte for byte and check how every keychain failure is
 * mapped. Each test gets a fresh folder under /tmp, which is removed afterwards. The store's
 * settings folder is placed inside it, so a test can see whether the store ever creates it.
 */
#include "auth/keyring_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "fake_keychain.h"

namespace quenlor {
namespace {

namespace fs = std::filesystem;
using platform::KeychainError;
using platform::KeychainFailure;

// The defaults give the key most tests share; an issuer can be passed to build keys the keychain
// cannot address.
ProfileKey key(std::string_view profile = "default", std::string_view issuer = "https://h") {
  return ProfileKey::create(Issuer::parse(issuer).value(), profile).value();
}

Credential credential(std::string_view token) {
  return Credential::create(CredentialKind::agent, Issuer::parse("https://h").value(), "https://h/api/mcp",
                            SecretText(token))
      .value();
}

// Addresses an item by store::keychain_service and the key's text, so a test can read or plant the
// raw secret under the store's own item.
platform::KeychainItem item_of(const ProfileKey& k) {
  return platform::KeychainItem::make(store::keychain_service, k.text()).value();
}

class KeyringStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/quenlor-keyring-store-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path root;
  test::FakeKeychain keychain;
};

TEST_F(KeyringStoreTest, SavesLoadsAndDeletesTheItemOfTheKey) {
  KeyringStore store(keychain, root / "settings");
  EXPECT_EQ(store.kind(), StoreKind::keyring);
  EXPECT_EQ(store.load(key()).value(), std::nullopt);
  EXPECT_FALSE(store.remove(key()).value());

  ASSERT_TRUE(store.save(key(), credential("one")));
  // A second save under the same key replaces the first, which the check of the raw secret below
  // confirms.
  ASSERT_TRUE(store.save(key(), credential("two")));
  ASSERT_TRUE(store.save(key("agent"), credential("three")));
  // One item per key, holding exactly the record, under the fixed service name.
  EXPECT_EQ(keychain.secret(item_of(key())), credential("two").to_record().expose());
  EXPECT_EQ(store.load(key()).value(), credential("two"));
  EXPECT_EQ(store.load(key("agent")).value(), credential("three"));

  EXPECT_TRUE(store.remove(key()).value());
  EXPECT_FALSE(store.remove(key()).value());
  EXPECT_EQ(store.load(key()).value(), std::nullopt);
  // Saves, loads and removes never create the settings folder; only a refresh lock does.
  EXPECT_FALSE(fs::exists(root / "settings"));  // the folder holds only locks
}

TEST_F(KeyringStoreTest, AnItemThatCannotBeReadIsAnUnreadableSignIn) {
  KeyringStore store(keychain, root);
  const AuthError unreadable = AuthError::SignedOut{"work", SignedOutReason::unreadable};
  // Three kinds of bad item: bytes that are not UTF-8, UTF-8 that is not a record, and an item the
  // keychain itself reports as malformed. All three give the same SignedOut error.
  keychain.put(item_of(key("work")), "{\"version\":1\xFF}");
  EXPECT_EQ(store.load(key("work")).error(), unreadable);
  keychain.put(item_of(key("work")), "garbage");
  EXPECT_EQ(store.load(key("work")).error(), unreadable);
  keychain.put_malformed(item_of(key("work")));
  EXPECT_EQ(store.load(key("work")).error(), unreadable);
}

TEST_F(KeyringStoreTest, KeychainFailuresBecomeTheStoreErrorsOfTheKeyring) {
  KeyringStore store(keychain, root);
  struct Case {
    KeychainError error;
    std::string_view text;
  };
  const Case cases[] = {
      {{KeychainFailure::unreachable, "no session bus"}, "the keychain is not reachable"},
      {{KeychainFailure::failed, "NoReply"}, "the keychain service is not running"},
      {{KeychainFailure::refused, "a value it refuses"}, "a value it refuses"},
  };
  // Each failure kind is checked on all three operations; a refused call keeps the keychain's own
  // text.
  for (const auto& c : cases) {
    keychain.fail_with(c.error);
    const AuthError expected = AuthError::Store{StoreKind::keyring, std::string(c.text)};
    EXPECT_EQ(store.load(key()).error(), expected);
    EXPECT_EQ(store.save(key(), credential("t")).error(), expected);
    EXPECT_EQ(store.remove(key()).error(), expected);
  }
  // The message for the refused case embeds that text and names the two other stores.
  EXPECT_EQ(store.load(key()).error().message(),
            "No system keychain is available (a value it refuses). Sign in with `--store file` "
            "to keep the token in a file only you can read, or `--store ephemeral` to keep it in "
            "memory until this command ends.");
}

TEST_F(KeyringStoreTest, AKeyTheKeychainCannotAddressIsRefusedByIt) {
  KeyringStore store(keychain, root);
  // The 0xFF byte in the issuer makes the key unusable as an account, so every operation fails
  // before the keychain is asked.
  const ProfileKey odd = key("default", "https://h\xFF");
  const AuthError expected =
      AuthError::Store{StoreKind::keyring, "the keychain item's account must be UTF-8 text without NUL bytes"};
  EXPECT_EQ(store.load(odd).error(), expected);
  EXPECT_EQ(store.save(odd, credential("t")).error(), expected);
  EXPECT_EQ(store.remove(odd).error(), expected);
}

TEST_F(KeyringStoreTest, TheRefreshLockLivesInTheSettingsFolder) {
  KeyringStore store(keychain, root / "settings");
  auto lock = store.refresh_lock(key());
  ASSERT_TRUE(lock);
  ASSERT_TRUE(lock->has_value());
  struct stat info {};
  // The lock file is named by store::file_stem with ".lock", and only its owner may read or write
  // it.
  ASSERT_EQ(::stat((root / "settings" / (store::file_stem(key()) + ".lock")).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  fs::remove_all(root);
  // A plain file where the settings folder's parent should be makes creating the folder fail; the
  // error quotes the path and the OS message.
  std::ofstream(root) << "a file where the folder should be";
  const auto failed = KeyringStore(keychain, root / "settings").refresh_lock(key("other"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            AuthError(AuthError::Store{StoreKind::keyring,
                                       (root / "settings").string() + ": Not a directory (os error 20)"}));
  fs::remove(root);
  // Leaves root as an empty folder again.
  fs::create_directory(root);
}

}  // namespace
}  // namespace quenlor
