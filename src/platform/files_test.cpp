#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

namespace quenlor::platform {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/quenlor-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { fs::remove_all(root); }

  unsigned mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
  }

  fs::path root;
};

TEST_F(FilesTest, PrivateFolderWithItsParentsAndAnExistingOneMadePrivate) {
  const fs::path folder = root / "a" / "b" / "c";
  ASSERT_TRUE(make_private_folder(folder));
  for (const fs::path& made : {root / "a", root / "a" / "b", folder}) {
    EXPECT_EQ(mode_of(made), 0700u) << made;
  }
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ASSERT_TRUE(make_private_folder(folder));
  EXPECT_EQ(mode_of(folder), 0700u);

  std::ofstream(root / "file") << "x";
  const auto in_the_way = make_private_folder(root / "file");
  ASSERT_FALSE(in_the_way);
  EXPECT_EQ(in_the_way.error().text(), "File exists (os error 17)");
  EXPECT_EQ(make_private_folder(root / "file" / "sub").error().text(),
            "Not a directory (os error 20)");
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
  EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
}

TEST_F(FilesTest, RemoveTellsRemovedFromAbsent) {
  std::ofstream(root / "f") << "x";
  EXPECT_TRUE(remove_file(root / "f").value());
  EXPECT_FALSE(remove_file(root / "f").value());
  EXPECT_EQ(remove_file(root / "missing" / "f").value(), false);
}

}  // namespace
}  // namespace quenlor::platform
