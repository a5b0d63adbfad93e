/*
 * Checks the sentence that load_library gives when the loader refuses a library. A fixture makes a
 * folder named with the process id and fills it with empty files under library names. Each case
 * then checks two things: the loader's reason is quoted, and the package offered is the one for
 * the file the loader names. A name outside the known list keeps the package the caller gave. A
 * second test loads a real library and checks the sentence for a missing function.
 */
#include "platform/shared_library.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace quenlor::platform {
namespace {

namespace fs = std::filesystem;

// A folder of broken libraries: files of those names that hold nothing a loader can read.
class BrokenLibraries : public ::testing::Test {
protected:
  BrokenLibraries() { fs::create_directories(folder); }
  ~BrokenLibraries() override { fs::remove_all(folder); }

  // An empty file under a library's name, which the loader refuses as too short; returns its full
  // path so that dlopen takes it as a path and doesn't search for it.
  std::string broken(const std::string& name) const {
    const fs::path file = folder / name;
    std::ofstream(file) << "";
    return file.string();
  }

  // The process id keeps test processes that run at the same time out of each other's folders.
  const fs::path folder = fs::temp_directory_path() / ("quenlor-libraries-" + std::to_string(::getpid()));
};

TEST_F(BrokenLibraries, TheMessageNamesTheLibraryWhyAndThePackageToInstall) {
  struct Case {
    std::string file;
    std::string package_given;
    std::string why;
    std::string package;
  };
  // The last case is a bare name that no search finds, and its name matches no known prefix, so
  // the given package "libcurl4" is kept.
  const Case cases[] = {
      {broken("libcurl.so.4"), "libcurl4", folder.string() + "/libcurl.so.4: file too short", "libcurl4"},
      // libcurl's own libraries: the one the loader names decides the package.
      {broken("libcrypto.so.3"), "libcurl4", folder.string() + "/libcrypto.so.3: file too short", "libssl3"},
      {broken("libssl.so.3"), "libcurl4", folder.string() + "/libssl.so.3: file too short", "libssl3"},
      {"libquenlor-absent.so.9", "libcurl4",
       "libquenlor-absent.so.9: cannot open shared object file: No such file or directory", "libcurl4"},
  };
  for (const Case& c : cases) {
    const auto loaded = load_library(c.file.c_str(), c.package_given);
    ASSERT_FALSE(loaded.has_value()) << c.file;
    EXPECT_EQ(loaded.error(), "quenlor can't load " + c.file + " (" + c.why +
                                  "). Install or reinstall the Debian package " + c.package +
                                  " (apt-get install --reinstall " + c.package + ").");
  }
}

TEST(SharedLibrary, ALibraryThatLoadsIsGivenAndOneWithoutAFunctionIsNamed) {
  // libc.so.6 is the name under which the GNU C library loads, so a successful load is expected
  // here.
  EXPECT_TRUE(load_library("libc.so.6", "libc6").has_value());
  EXPECT_EQ(library_lacks("libcrypto.so.3", "SHA256", "libssl3"),
            "quenlor can't load libcrypto.so.3 (it lacks SHA256). Install or reinstall the Debian package libssl3 "
            "(apt-get install --reinstall libssl3).");
}

}  // namespace
}  // namespace quenlor::platform
