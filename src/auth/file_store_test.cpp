/*
 * Tests FileStore on real files under a fresh temporary folder for each test. It checks load and
 * remove when nothing is stored, and how save makes private folders and files and replaces a
 * record whole. It also checks how odd file contents and file types are reported, the longest
 * readable record, how file-system errors name the folder, and the refresh lock within one process
 * and across two. The cross-process cases start children with run_child and talk to them over
 * pipes.
 */
#include "auth/file_store.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"

namespace quenlor {
namespace {

namespace fs = std::filesystem;

ProfileKey key(std::string_view profile = "default") {
  return ProfileKey::create(Issuer::parse("https://h").value(), profile).value();
}

// A refresh token of refresh_size bytes makes the record that much longer; 0 gives a credential
// with no refresh fields.
Credential credential(std::string_view token, std::size_t refresh_size = 0) {
  auto c = Credential::create(CredentialKind::person, Issuer::parse("https://h").value(), "https://h/api/v1",
                              SecretText(token))
               .value();
  if (refresh_size == 0) return c;
  return std::move(c).with_refresh(SecretText(std::string(refresh_size, 'r')), "client", "https://h/token");
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // 07777 keeps the setuid, setgid and sticky bits along with the permissions, so a stray special
  // bit also fails the checks.
  return info.st_mode & 07777;
}

void write_bytes(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A fresh folder for each test; `folder` does not exist yet, its parent does.
class FileStoreTest : public ::testing::Test {
protected:
  // mkdtemp fills in the Xs and creates the folder. The store folder lies two levels below it and
  // is left for the store to create.
  void SetUp() override {
    char pattern[] = "/tmp/quenlor-file-store-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    folder = root / "settings" / "quenlor";
  }
  // Removes everything the test made, the store folder included.
  void TearDown() override { fs::remove_all(root); }

  fs::path root;
  fs::path folder;
};

using test::run_child;
using test::wait_for;

// Whether a byte arrives on `fd` within `ms` milliseconds.
bool readable_within(int fd, int ms) {
  // poll returns 1 when the descriptor is readable and 0 when the time runs out.
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) == 1;
}

TEST_F(FileStoreTest, NothingStoredIsNoneAndNotAnError) {
  FileStore store(folder);
  EXPECT_EQ(store.kind(), StoreKind::file);
  // Loading and removing with nothing stored neither fail nor create the folder.
  EXPECT_EQ(store.load(key()).value(), std::nullopt);
  EXPECT_FALSE(store.remove(key()).value());
  EXPECT_FALSE(fs::exists(folder));
  // The file name is the stem from store::file_stem followed by .json, and is fixed for this key.
  EXPECT_EQ(store.path(key()), folder / "68747470733a2f2f682364656661756c74.json");
}

TEST_F(FileStoreTest, SaveMakesAPrivateFolderAndFileAndReplacesItWhole) {
  FileStore store(folder);
  // The 5000-byte refresh token makes the first record much longer than the second.
  ASSERT_TRUE(store.save(key(), credential("first", 5000)));
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder.parent_path()), 0700u);  // parents are made private too
  EXPECT_EQ(mode_of(store.path(key())), 0600u);

  ASSERT_TRUE(store.save(key(), credential("second")));  // a shorter record over a longer one
  EXPECT_EQ(store.load(key()).value(), credential("second"));
  std::ifstream in(store.path(key()), std::ios::binary);
  const std::string stored((std::istreambuf_iterator<char>(in)), {});
  // The file holds exactly the new record's bytes, with nothing left of the longer one.
  EXPECT_EQ(stored, credential("second").to_record().expose());
  // Only one entry remains, so the temporary file was renamed away.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  // The folder's mode is set again on every save.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read);
  ASSERT_TRUE(store.save(key(), credential("third")));
  EXPECT_EQ(mode_of(folder), 0700u);

  // remove reports true only when a file was there.
  EXPECT_TRUE(store.remove(key()).value());
  EXPECT_FALSE(store.remove(key()).value());
  EXPECT_EQ(store.load(key()).value(), std::nullopt);
}

TEST_F(FileStoreTest, ALeftoverTemporaryFileOfThisProcessIsReplaced) {
  FileStore store(folder);
  fs::create_directories(folder);
  const std::string stem = store::file_stem(key());
  // This is the same name save builds from the process id, so save has to remove it first.
  const fs::path leftover = folder / (stem + ".tmp-" + std::to_string(::getpid()));
  write_bytes(leftover, "half a rec");
  ASSERT_TRUE(store.save(key(), credential("tok")));
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_EQ(store.load(key()).value(), credential("tok"));
}

TEST_F(FileStoreTest, BytesThatAreNotUtf8AreAStoreErrorAndOtherTextIsUnreadable) {
  FileStore store(folder);
  fs::create_directories(folder);
  // Bytes that are not UTF-8 fail while the file is read, before any record is looked at, and the
  // error names the folder.
  write_bytes(store.path(key()), "{\"version\":1,\xFF}");
  EXPECT_EQ(
      store.load(key()).error(),
      AuthError(AuthError::Store{StoreKind::file, folder.string() + ": stream did not contain valid UTF-8"}));

  // Valid UTF-8 that isn't a stored record, the empty file included, means signed out with an
  // unreadable record, for the profile asked for.
  for (std::string_view text : {"", "not a record", "{}", "\xC3\xA9"}) {
    write_bytes(store.path(key("work")), text);
    EXPECT_EQ(store.load(key("work")).error(),
              AuthError(AuthError::SignedOut{"work", SignedOutReason::unreadable}))
        << text;
  }
}

TEST_F(FileStoreTest, AnythingButARegularFileIsAStoreErrorAtOnce) {
  FileStore store(folder);
  fs::create_directories(folder);
  const fs::path path = store.path(key());
  // A FIFO would block a plain read and /dev/zero never ends; both are refused as files that are
  // not regular, not read.
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", path); }},
  };
  for (const auto& [label, make] : cases) {
    fs::remove(path);
    make();
    EXPECT_EQ(store.load(key()).error(),
              AuthError(AuthError::Store{StoreKind::file, folder.string() + ": not a regular file"}))
        << label;
  }
  // A link to a record is read through.
  fs::remove(path);
  FileStore elsewhere(root / "elsewhere");
  ASSERT_TRUE(elsewhere.save(key(), credential("tok")));
  fs::create_symlink(elsewhere.path(key()), path);
  // The link's target is a regular file, so load reads through the link.
  EXPECT_EQ(store.load(key()).value(), credential("tok"));
}

TEST_F(FileStoreTest, ARecordFileLongerThanTheLongestRecordIsUnreadable) {
  FileStore store(folder);
  ASSERT_TRUE(store.save(key(), credential("tok")));
  const std::string record(credential("tok").to_record().expose());
  // Trailing spaces pad the file to exactly longest_record bytes, and the padded record still
  // loads.
  const std::string padded = record + std::string(Credential::longest_record - record.size(), ' ');
  write_bytes(store.path(key()), padded);
  EXPECT_EQ(store.load(key()).value(), credential("tok")) << "exactly the longest record";
  write_bytes(store.path(key()), padded + " ");
  // One byte more is too large for the reader, which load reports as unreadable rather than as a
  // store error.
  EXPECT_EQ(store.load(key()).error(), AuthError(AuthError::SignedOut{"default", SignedOutReason::unreadable}));
}

TEST_F(FileStoreTest, FileSystemErrorsNameTheFolder) {
  // A regular file where a parent folder should be makes all four operations fail with ENOTDIR,
  // reported with the store folder's path.
  write_bytes(root / "settings", "a file where the folder should be");
  FileStore store(folder);
  EXPECT_EQ(store.load(key()).error(),
            AuthError(AuthError::Store{StoreKind::file, folder.string() + ": Not a directory (os error 20)"}));
  EXPECT_EQ(store.save(key(), credential("tok")).error(),
            AuthError(AuthError::Store{StoreKind::file, folder.string() + ": Not a directory (os error 20)"}));
  EXPECT_EQ(store.remove(key()).error(),
            AuthError(AuthError::Store{StoreKind::file, folder.string() + ": Not a directory (os error 20)"}));
  EXPECT_EQ(store.refresh_lock(key()).error(),
            AuthError(AuthError::Store{StoreKind::file, folder.string() + ": Not a directory (os error 20)"}));

  // Eight bytes with a NUL in the middle; the length is given so the string isn't cut at the NUL.
  FileStore nul(fs::path(std::string("/tmp/a\0b", 8)));
  EXPECT_EQ(nul.save(key(), credential("tok")).error(),
            AuthError(AuthError::Store{
                StoreKind::file, std::string("/tmp/a\0b", 8) + ": file name contained an unexpected NUL byte"}));
}

TEST_F(FileStoreTest, ARecordThatCouldNotBeReadBackIsNotWritten) {
  FileStore store(folder);
  ASSERT_TRUE(store.save(key(), credential("old")));
  // With a 70000-byte refresh token the record could not be read back, so save refuses it before
  // writing and the old record stays.
  const auto saved = store.save(key(), credential("new", 70000));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), AuthError(AuthError::Unexpected{"not an OAuth token response"}));
  EXPECT_EQ(store.load(key()).value(), credential("old"));
}

TEST_F(FileStoreTest, TheRefreshLockIsAPrivateFileHeldUntilDropped) {
  FileStore store(folder);
  const fs::path lock_path = folder / (store::file_stem(key()) + ".lock");
  {
    // The lock file sits beside the record as {stem}.lock, and the folder is made with it.
    auto lock = store.refresh_lock(key());
    ASSERT_TRUE(lock);
    ASSERT_TRUE(lock->has_value());
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(lock_path), 0600u);
    const int probe = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
    // flock locks belong to an open file description, so a second open in the same process can't
    // take the lock while the first holds it.
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);  // held, even against this process
    ::close(probe);
  }
  const int probe = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0);  // released when dropped
  ::close(probe);
  // Dropping the lock releases it but keeps the file, which stays empty.
  EXPECT_TRUE(fs::exists(lock_path));  // never removed
  EXPECT_EQ(fs::file_size(lock_path), 0u);
}

// A link in the lock's place is never followed: the lock can't be opened, and what the link
// points at is neither created nor taken as the lock.
TEST_F(FileStoreTest, ALinkInPlaceOfTheLockFileIsRefused) {
  FileStore store(folder);
  ASSERT_TRUE(fs::create_directories(folder));
  const fs::path lock_path = folder / (store::file_stem(key()) + ".lock");
  const fs::path missing = root / "elsewhere.lock";
  const fs::path existing = root / "existing-file";
  write_bytes(existing, "kept");
  const AuthError refused =
      AuthError::Store{StoreKind::file, folder.string() + ": Too many levels of symbolic links (os error 40)"};
  // A dangling link and a link to an existing file are both refused with ELOOP, and the error
  // names the folder.
  for (const fs::path& target : {missing, existing}) {
    fs::remove(lock_path);
    fs::create_symlink(target, lock_path);
    const auto lock = store.refresh_lock(key());
    ASSERT_FALSE(lock) << target;
    EXPECT_EQ(lock.error(), refused) << target;
  }
  // Neither target is touched: the missing one isn't created and the existing one keeps its four
  // bytes.
  EXPECT_FALSE(fs::exists(missing)) << "the dangling link's target was created";
  EXPECT_EQ(fs::file_size(existing), 4u);
}

TEST_F(FileStoreTest, ASecondProcessWaitsForTheRefreshLock) {
  // release_a lets child a give up the lock, a_locked tells that a holds it, and b_locked tells
  // that b got it.
  int release_a[2], a_locked[2], b_locked[2];
  ASSERT_EQ(::pipe(release_a), 0);
  ASSERT_EQ(::pipe(a_locked), 0);
  ASSERT_EQ(::pipe(b_locked), 0);

  const pid_t a = run_child([&] {
    FileStore store(folder);
    auto lock = store.refresh_lock(key());
    if (!lock) return 1;
    char byte = 'a';
    if (::write(a_locked[1], &byte, 1) != 1) return 2;
    if (::read(release_a[0], &byte, 1) != 1) return 3;
    return 0;  // the lock goes with the process
  });
  char byte = 0;
  // Waits until a holds the lock, so that b starts only afterwards.
  ASSERT_EQ(::read(a_locked[0], &byte, 1), 1);

  const pid_t b = run_child([&] {
    FileStore store(folder);
    auto lock = store.refresh_lock(key());
    if (!lock) return 1;
    char got = 'b';
    return ::write(b_locked[1], &got, 1) == 1 ? 0 : 2;
  });
  // No byte from b within 300 ms means that b is still waiting for the lock.
  EXPECT_FALSE(readable_within(b_locked[0], 300)) << "the second process did not wait";

  // Releasing a lets it exit, which frees the lock; b then has up to 30 seconds to report.
  ASSERT_EQ(::write(release_a[1], &byte, 1), 1);
  EXPECT_EQ(wait_for(a), 0);
  EXPECT_TRUE(readable_within(b_locked[0], 30000)) << "the second process never got the lock";
  EXPECT_EQ(wait_for(b), 0);
  for (int fd : {release_a[0], release_a[1], a_locked[0], a_locked[1], b_locked[0], b_locked[1]}) {
    ::close(fd);
  }
}

}  // namespace
}  // namespace quenlor
