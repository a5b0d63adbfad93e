/*
 * Tests the store helpers and `MemoryStore`. It covers the hex encoding of file stems, the texts
 * of keychain and I/O failures, and `open` constructing each kind without creating anything on
 * disk. It also checks how the memory store replaces, removes and locks records, and that it turns
 * down an oversized record.
 */
#include "auth/store.h"

#include <gtest/gtest.h>

#include "auth/memory_store.h"

namespace quenlor {
namespace {

ProfileKey key(std::string_view profile = "default", std::string_view issuer = "https://h") {
  return ProfileKey::create(Issuer::parse(issuer).value(), profile).value();
}

Credential credential(std::string_view token) {
  return Credential::create(CredentialKind::person, Issuer::parse("https://h").value(), "https://h/api/v1",
                            SecretText(token))
      .value();
}

TEST(FileStem, LowerCaseHexOfTheKeyText) {
  const std::string stem = store::file_stem(key("default", "https://h"));
  EXPECT_EQ(stem.size(), 34u);  // "https://h#default" is 17 bytes
  EXPECT_EQ(stem, "68747470733a2f2f682364656661756c74");
  // A bracketed IPv6 host with a port also encodes to two digits per byte: here 32 digits for the
  // 16 bytes of the key text.
  EXPECT_EQ(store::file_stem(key("b", "HTTP://[::1]:8")), "687474703a2f2f5b3a3a315d3a382362");
}

TEST(StoreFailures, Texts) {
  using platform::KeychainError;
  using platform::KeychainFailure;
  // Unreachable and failed drop the layer's text ("no bus", "NoReply") for fixed sentences;
  // refused and no_answer keep it.
  EXPECT_EQ(store::keyring_failure(KeychainError{KeychainFailure::unreachable, "no bus"}),
            AuthError(AuthError::Store{StoreKind::keyring, "the keychain is not reachable"}));
  EXPECT_EQ(store::keyring_failure(KeychainError{KeychainFailure::failed, "NoReply"}),
            AuthError(AuthError::Store{StoreKind::keyring, "the keychain service is not running"}));
  EXPECT_EQ(store::keyring_failure(KeychainError{KeychainFailure::refused, "bad account"}),
            AuthError(AuthError::Store{StoreKind::keyring, "bad account"}));
  const AuthError no_answer = store::keyring_failure(
      KeychainError{KeychainFailure::no_answer, "the keychain did not answer within 3 s"});
  EXPECT_EQ(no_answer, AuthError(AuthError::Store{StoreKind::keyring, "the keychain did not answer within 3 s"}));
  // `message()` of a keychain `Store` error puts its text in parentheses and points to the file
  // and ephemeral stores.
  EXPECT_EQ(no_answer.message(),
            "No system keychain is available (the keychain did not answer within 3 s). Sign in with `--store "
            "file` to keep the token in a file only you can read, or `--store ephemeral` to keep it in memory "
            "until this command ends.");

  const std::filesystem::path folder = "/cfg/quenlor";
  struct Case {
    platform::IoError error;
    std::string_view text;
  };
  // Every kind of `IoError` gives the folder, ": ", and then the error's own text.
  const Case cases[] = {
      {platform::IoError::from_errno(EACCES), "/cfg/quenlor: Permission denied (os error 13)"},
      {platform::IoError::from_errno(ENOENT), "/cfg/quenlor: No such file or directory (os error 2)"},
      {platform::IoError::not_utf8(), "/cfg/quenlor: stream did not contain valid UTF-8"},
      {platform::IoError::write_zero(), "/cfg/quenlor: failed to write whole buffer"},
      {platform::IoError::nul_in_path(), "/cfg/quenlor: file name contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store::file_failure(folder, c.error),
              AuthError(AuthError::Store{StoreKind::file, std::string(c.text)}));
  }
  // Passing keyring as the kind keeps the same text but changes the store kind reported.
  EXPECT_EQ(store::file_failure(folder, platform::IoError::write_zero(), StoreKind::keyring),
            AuthError(AuthError::Store{StoreKind::keyring, "/cfg/quenlor: failed to write whole buffer"}));
}

TEST(StoreOpen, MakesTheStoreOfTheKindWithoutTouchingTheDisk) {
  // The folder does not exist, and the final check shows that opening none of the three kinds
  // created it.
  const std::filesystem::path folder = "/nonexistent/quenlor-test-folder";
  for (const StoreKind kind : {StoreKind::keyring, StoreKind::file, StoreKind::ephemeral}) {
    const auto store = store::open(kind, folder);
    ASSERT_TRUE(store);
    EXPECT_EQ((*store)->kind(), kind);
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// Two saves under one key leave only the last. A different profile or a different issuer is a
// separate key. The memory store needs no refresh lock, and `remove` answers true once and false
// after that.
TEST(MemoryStore, KeepsTheLastRecordPerKeyAndNeedsNoLock) {
  MemoryStore store;
  EXPECT_EQ(store.load(key()).value(), std::nullopt);
  ASSERT_TRUE(store.save(key(), credential("one")));
  ASSERT_TRUE(store.save(key(), credential("two")));
  ASSERT_TRUE(store.save(key("other"), credential("three")));
  EXPECT_EQ(store.load(key()).value()->access_token().expose(), "two");
  EXPECT_EQ(store.load(key("other")).value()->access_token().expose(), "three");
  EXPECT_EQ(store.load(key("default", "https://h2")).value(), std::nullopt);
  EXPECT_EQ(store.refresh_lock(key()).value(), std::nullopt);
  EXPECT_TRUE(store.remove(key()).value());
  EXPECT_FALSE(store.remove(key()).value());
  EXPECT_EQ(store.load(key()).value(), std::nullopt);
}

TEST(MemoryStore, RefusesARecordItCouldNotReadBack) {
  MemoryStore store;
  // A 70000-byte refresh token makes `save` fail with "not an OAuth token response", and nothing
  // is kept under the key afterwards.
  Credential huge = credential("t").with_refresh(SecretText(std::string(70000, 'r')), "c", "e");
  const auto saved = store.save(key(), huge);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), AuthError(AuthError::Unexpected{"not an OAuth token response"}));
  EXPECT_EQ(store.load(key()).value(), std::nullopt);
}

}  // namespace
}  // namespace quenlor
