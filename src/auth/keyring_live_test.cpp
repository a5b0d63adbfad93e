// The keychain store against a real Secret Service: GNOME Keyring, started headless in a private
// D-Bus session by scripts/with-test-keyring. The tests refuse to run anywhere else, so that they
// never touch a user's own keyring.

#include <libsecret/secret.h>

#include <chrono>
#include <cstdlib>
#include <string_view>

#include <gtest/gtest.h>

#include "auth/store.h"

namespace quenlor {
namespace {

bool running_in(std::string_view where) {
  const char* mode = std::getenv("QUENLOR_TEST_KEYRING");
  return mode != nullptr && mode == where;
}

ProfileKey key(std::string_view profile) {
  return ProfileKey::create(Issuer::parse("https://h").value(), profile).value();
}

Credential credential(std::string_view token) {
  return Credential::create(CredentialKind::person, Issuer::parse("https://h").value(), "https://h/api/v1",
                            SecretText(token))
      .value()
      .with_refresh(SecretText("refresh-" + std::string(token)), "client", "https://h/token");
}

// Locks the default keyring, as the desktop does after a time-out; without a display nobody
// can type its password again, so it stays locked.
void lock_default_keyring() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr) << error->message;
  SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(collection, nullptr);
  GList objects{collection, nullptr, nullptr};
  const int locked = secret_service_lock_sync(service, &objects, nullptr, nullptr, &error);
  EXPECT_EQ(locked, 1) << (error != nullptr ? error->message : "");
  if (error != nullptr) g_error_free(error);
  g_object_unref(collection);
  g_object_unref(service);
}

class KeyringLive : public ::testing::Test {
protected:
  void SetUp() override {
    if (!running_in("session")) GTEST_SKIP() << "run through scripts/with-test-keyring";
    char pattern[] = "/tmp/quenlor-keyring-live-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    // A person's bound: the test measures what the keychain does, not how busy the machine is.
    store = store::open(StoreKind::keyring, folder, {.bound = std::chrono::seconds(30)}).value();
  }
  void TearDown() override {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }

  std::filesystem::path folder;
  std::shared_ptr<Store> store;
};

TEST_F(KeyringLive, SavesLoadsReplacesAndDeletes) {
  EXPECT_EQ(store->load(key("default")).value(), std::nullopt);
  EXPECT_FALSE(store->remove(key("default")).value());

  ASSERT_TRUE(store->save(key("default"), credential("first")));
  EXPECT_EQ(store->load(key("default")).value(), credential("first"));
  ASSERT_TRUE(store->save(key("default"), credential("second")));
  ASSERT_TRUE(store->save(key("agent"), credential("third")));
  EXPECT_EQ(store->load(key("default")).value(), credential("second"));
  EXPECT_EQ(store->load(key("agent")).value(), credential("third"));

  EXPECT_TRUE(store->remove(key("default")).value());
  EXPECT_FALSE(store->remove(key("default")).value());
  EXPECT_EQ(store->load(key("default")).value(), std::nullopt);
  EXPECT_EQ(store->load(key("agent")).value(), credential("third"));
}

// Runs last: the keyring stays locked.
TEST_F(KeyringLive, ZLockedKeyringIsNotReachable) {
  ASSERT_TRUE(store->save(key("locked"), credential("kept")));
  lock_default_keyring();
  const AuthError not_reachable = AuthError::Store{StoreKind::keyring, "the keychain is not reachable"};
  EXPECT_EQ(store->load(key("locked")).error(), not_reachable);
  EXPECT_EQ(store->save(key("locked"), credential("new")).error(), not_reachable);
  EXPECT_EQ(store->remove(key("locked")).error(), not_reachable);
  EXPECT_NE(not_reachable.message().find("`--store file`"), std::string::npos);
}

TEST(KeyringAbsent, NoSessionBusIsNotReachable) {
  if (!running_in("absent")) GTEST_SKIP() << "run with no session bus (see CMakeLists.txt)";
  const auto store = store::open(StoreKind::keyring, "/nonexistent", {.bound = std::chrono::seconds(30)}).value();
  const AuthError not_reachable = AuthError::Store{StoreKind::keyring, "the keychain is not reachable"};
  EXPECT_EQ(store->load(key("default")).error(), not_reachable);
  EXPECT_EQ(store->save(key("default"), credential("t")).error(), not_reachable);
  EXPECT_EQ(store->remove(key("default")).error(), not_reachable);
}

}  // namespace
}  // namespace quenlor
