/*
 * Tests the file wrappers in a fresh folder under /tmp for each test, made by mkdtemp in SetUp and
 * removed with everything in it in TearDown. Besides results, the tests check the exact error
 * texts users see, which rest on the system's strerror wording and on Linux error numbers 17, 20
 * and 21. Helpers read modes and texts, and they record a failure when a read that should work
 * does not.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include <gtest/gtest.h>

namespace quenlor::platform {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so `pattern` holds the created path afterwards.
    char pattern[] = "/tmp/quenlor-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { fs::remove_all(root); }

  unsigned mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    return info.st_mode & 07777;
  }

  // The text of a file, none when it is missing; the test fails when it can't be read.
  std::optional<std::string> text_of(const fs::path& path) {
    auto text = read_text_file(path);
    EXPECT_TRUE(text) << path;
    // Gives none after a failed read too, once the failure is recorded.
    return text ? *text : std::nullopt;
  }

  fs::path root;
};

TEST_F(FilesTest, PrivateFolderWithItsParentsAndAnExistingOneMadePrivate) {
  const fs::path folder = root / "a" / "b" / "c";
  ASSERT_TRUE(make_private_folder(folder));
  for (const fs::path& made : {root / "a", root / "a" / "b", folder}) {
    EXPECT_EQ(mode_of(made), 0700u) << made;
  }
  // Loosening the folder checks that an existing folder is made private again.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ASSERT_TRUE(make_private_folder(folder));
  EXPECT_EQ(mode_of(folder), 0700u);

  std::ofstream(root / "file") << "x";
  // A file at the name fails through make_folders's stat check with EEXIST.
  const auto in_the_way = make_private_folder(root / "file");
  ASSERT_FALSE(in_the_way);
  EXPECT_EQ(in_the_way.error().text(), "File exists (os error 17)");
  // A path below a file makes mkdir fail with ENOTDIR rather than ENOENT, so there is no
  // recursion.
  EXPECT_EQ(make_private_folder(root / "file" / "sub").error().text(), "Not a directory (os error 20)");
}

TEST_F(FilesTest, DescriptorsAreClosedOnExecAndOnDrop) {
  int raw = -1;
  {
    auto file = open_file(root / "f", O_RDWR | O_CREAT, 0600);
    ASSERT_TRUE(file);
    raw = file->get();
    EXPECT_NE(::fcntl(raw, F_GETFD) & FD_CLOEXEC, 0);
    ASSERT_TRUE(write_all(raw, "hello"));
    ASSERT_TRUE(sync_file(raw));
    ASSERT_EQ(::lseek(raw, 0, SEEK_SET), 0);
    char buffer[16];
    EXPECT_EQ(read_some(raw, buffer, sizeof buffer).value(), 5u);
    EXPECT_EQ(read_some(raw, buffer, sizeof buffer).value(), 0u);
  }
  // The descriptor was closed when `file` was dropped, so fcntl fails on it.
  EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
}

TEST_F(FilesTest, RemoveTellsRemovedFromAbsent) {
  std::ofstream(root / "f") << "x";
  EXPECT_TRUE(remove_file(root / "f").value());
  EXPECT_FALSE(remove_file(root / "f").value());
  // A missing parent also gives ENOENT, so this is false rather than an error.
  EXPECT_EQ(remove_file(root / "missing" / "f").value(), false);
}

TEST_F(FilesTest, FoldersWithAGivenModeUnderTheUmask) {
  // A umask of 022 turns 0777 into 0755. It is restored before any assertion, so a failure does
  // not leave it changed.
  const mode_t old = ::umask(022);
  const auto made = make_folders(root / "x" / "y", 0777);
  ::umask(old);
  ASSERT_TRUE(made);
  EXPECT_EQ(mode_of(root / "x"), 0755u);
  EXPECT_EQ(mode_of(root / "x" / "y"), 0755u);
  EXPECT_TRUE(make_folders(root / "x" / "y", 0777));  // already there
}

TEST_F(FilesTest, ReadTextFileTellsMissingFromUnreadable) {
  EXPECT_EQ(text_of(root / "none"), std::optional<std::string>());
  std::ofstream(root / "text") << "caf\xc3\xa9\n";
  EXPECT_EQ(text_of(root / "text"), std::optional<std::string>("caf\xc3\xa9\n"));
  std::ofstream(root / "latin1") << "caf\xe9";
  const auto latin1 = read_text_file(root / "latin1");
  ASSERT_FALSE(latin1);
  EXPECT_EQ(latin1.error().text(), "stream did not contain valid UTF-8");
  // The folder opens read-only and fails at its first read.
  EXPECT_EQ(read_text_file(root).error().text(), "Is a directory (os error 21)");
}

TEST_F(FilesTest, ARegularFileIsReadUpToItsBound) {
  const auto read = [](const fs::path& path, std::size_t limit) { return read_regular_text_file(path, limit); };
  EXPECT_EQ(read(root / "none", 10).value(), std::nullopt);
  std::ofstream(root / "ten") << "0123456789";
  EXPECT_EQ(read(root / "ten", 10).value(), "0123456789");
  // The 10-byte file fails at the size check against 9.
  EXPECT_EQ(read(root / "ten", 9).error().text(), "file is larger than 9 bytes");
  EXPECT_TRUE(read(root / "ten", 9).error().is_too_large());
  fs::create_symlink(root / "ten", root / "link");
  EXPECT_EQ(read(root / "link", 10).value(), "0123456789") << "a link to a regular file is read";
  fs::create_symlink(root / "none", root / "dangling");
  EXPECT_EQ(read(root / "dangling", 10).value(), std::nullopt);

  // Larger than the read buffer: every piece arrives, in order.
  const std::string big(10000, 'b');
  // 10001 bytes go through the 4096-byte buffer, arriving as 4096, 4096 and 1809 when each read
  // fills it.
  std::ofstream(root / "big") << big + "c";
  std::vector<std::size_t> pieces;
  std::string whole;
  ASSERT_TRUE(read_regular_file(root / "big", 10001, [&](std::string_view piece) {
                pieces.push_back(piece.size());
                whole += piece;
              }).value());
  EXPECT_EQ(whole, big + "c");
  EXPECT_GT(pieces.size(), 1u);
  std::size_t seen = 0;
  // 10001 exceeds the limit of 10000 at the size check, so no piece is handed over.
  EXPECT_TRUE(read_regular_file(root / "big", 10000, [&](std::string_view piece) { seen += piece.size(); })
                  .error()
                  .is_too_large());
  EXPECT_LE(seen, 10000u) << "nothing beyond the bound is handed over";

  std::ofstream(root / "latin1") << "caf\xe9";
  EXPECT_EQ(read(root / "latin1", 10).error().text(), "stream did not contain valid UTF-8");
}

TEST_F(FilesTest, AnythingButARegularFileIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
  // /dev/zero is a character device and never ends, so only the type check keeps it from being
  // read.
  fs::create_symlink("/dev/zero", root / "zero");
  fs::create_symlink(root / "fifo", root / "to-fifo");
  for (const char* name : {"fifo", "zero", "to-fifo"}) {
    const auto read = read_regular_text_file(root / name, 1 << 20);
    ASSERT_FALSE(read) << name;
    EXPECT_EQ(read.error().text(), "not a regular file") << name;
  }
  EXPECT_EQ(read_regular_text_file("/dev/null", 10).error().text(), "not a regular file");
  EXPECT_EQ(read_regular_text_file(root, 10).error().text(), "Is a directory (os error 21)");
}

TEST_F(FilesTest, RenameUnlessTakenNeverReplaces) {
  std::ofstream(root / "a") << "a";
  std::ofstream(root / "b") << "b";
  EXPECT_FALSE(rename_unless_taken(root / "a", root / "b").value());
  EXPECT_EQ(text_of(root / "a"), std::optional<std::string>("a"));
  EXPECT_EQ(text_of(root / "b"), std::optional<std::string>("b"));
  EXPECT_TRUE(rename_unless_taken(root / "a", root / "c").value());
  EXPECT_FALSE(fs::exists(root / "a"));
  EXPECT_EQ(text_of(root / "c"), std::optional<std::string>("a"));
  EXPECT_EQ(rename_unless_taken(root / "a", root / "d").error().os_code(), ENOENT);
}

TEST_F(FilesTest, ALockIsTakenWithinItsPatienceOrNot) {
  using std::chrono::milliseconds;
  auto first = open_file(root / "lock", O_RDWR | O_CREAT, 0600);
  auto second = open_file(root / "lock", O_RDWR);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(lock_exclusive_within(first->get(), milliseconds(0)).value(), LockWait::taken);
  // flock locks belong to the open file, so the second descriptor conflicts even within one
  // process.
  EXPECT_EQ(lock_exclusive_within(second->get(), milliseconds(30)).value(), LockWait::timed_out);

  // A raised stop ends the wait although the patience is far from spent.
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  const FileDescriptor stop_read(stop[0]);
  const FileDescriptor stop_write(stop[1]);
  // The byte is written before the wait, so the first poll finds the stop raised.
  ASSERT_EQ(::write(stop_write.get(), "!", 1), 1);
  EXPECT_EQ(lock_exclusive_within(second->get(), milliseconds(600000), stop_read.get()).value(),
            LockWait::stopped);

  // Closing the first descriptor releases its lock.
  first->close();
  EXPECT_EQ(lock_exclusive_within(second->get(), milliseconds(30)).value(), LockWait::taken);
  // flock on -1 fails with EBADF, which is an error rather than a timeout.
  EXPECT_FALSE(lock_exclusive_within(-1, milliseconds(30)));
}

TEST_F(FilesTest, ReplaceFileLeavesTheTargetOrTheNewContentAndNoTemporaryFile) {
  const fs::path target = root / "target";
  const fs::path temporary = root / "target.tmp";
  std::ofstream(target) << "old";

  ASSERT_TRUE(replace_file(target, temporary, "new", 0640));
  EXPECT_EQ(text_of(target), std::optional<std::string>("new"));
  // Only the owner bits are checked, since the umask may clear the group bits of 0640.
  EXPECT_EQ(mode_of(target) & 0600, 0600u);
  EXPECT_FALSE(fs::exists(temporary));

  // A temporary file in the way: it must be new, so nothing changes and it stays.
  std::ofstream(temporary) << "someone else's";
  ASSERT_FALSE(replace_file(target, temporary, "newer", 0600));
  EXPECT_EQ(text_of(target), std::optional<std::string>("new"));
  EXPECT_EQ(text_of(temporary), std::optional<std::string>("someone else's"));
  fs::remove(temporary);

  // A rename that fails (the target is a folder holding a file) removes the temporary file.
  fs::create_directory(root / "folder");
  std::ofstream(root / "folder" / "inside") << "x";
  // Renaming a file onto a folder fails with EISDIR, which the code returns after removing the
  // temporary.
  const auto failed = replace_file(root / "folder", temporary, "x", 0600);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "Is a directory (os error 21)");
  EXPECT_FALSE(fs::exists(temporary));
}

}  // namespace
}  // namespace quenlor::platform
