// The program on a computer whose libcurl, or the libcrypto beneath it, is missing or broken: the
// run ends with a failure in its output mode that names the library and the Debian package to
// install, never with an abort. A folder of broken libraries first on the loader's search path
// stands in for the broken installation.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "fake_service.h"
#include "harness.h"

namespace quenlor::e2e {
namespace {

namespace fs = std::filesystem;

class BrokenLibrary : public ::testing::Test {
protected:
  // Replaces the folder's broken library with an empty file of the name `library`.
  void break_only(const std::string& library) {
    fs::remove_all(folder());
    fs::create_directories(folder());
    std::ofstream(folder() / library) << "";
  }

  fs::path folder() const { return quenlor.home() / "lib"; }

  Result run(std::vector<std::string> words, bool stderr_terminal = false) const {
    words.push_back("--host");
    words.push_back(service.url());
    return quenlor.run(words, {.env = {{"LD_LIBRARY_PATH", folder().string()}, {"QUENLOR_TOKEN", "abc"}},
                               .stderr_terminal = stderr_terminal});
  }

  test::FakeService service;
  Quenlor quenlor;
};

TEST_F(BrokenLibrary, TheRunEndsWithAFailureThatSaysWhatToInstall) {
  struct Case {
    std::string library;
    std::string package;
  };
  const Case cases[] = {{"libcurl.so.4", "libcurl4"}, {"libcrypto.so.3", "libssl3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    break_only(c.library);
    const std::string message = "quenlor can't load libcurl.so.4 (" + (folder() / c.library).string() +
                                ": file too short). Install or reinstall the Debian package " + c.package +
                                " (apt-get install --reinstall " + c.package + ").";
    const std::string json = "{\"error\":{\"code\":\"PROTOCOL_ERROR\",\"message\":\"" + message +
                             "\",\"exit_code\":1,\"retryable\":false}}\n";

    Result r = run({"clients", "list", "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, json);

    r = run({"clients", "list"}, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: " + message + "\n");

    // A sign-in needs the HTTP client as early as its first step.
    r = run({"auth", "login", "--store", "file", "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, json);
  }
  EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace quenlor::e2e
