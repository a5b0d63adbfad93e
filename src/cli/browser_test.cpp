#include "cli/browser.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "temporary_folder.h"

namespace quenlor::cli {
namespace {

using test::TemporaryFolder;

// A fake opener program that records its arguments, and whether its standard streams are the
// null device, in a file beside it; it exits with `status`.
class FakeOpener {
public:
  explicit FakeOpener(int status) {
    std::ofstream script(program());
    script << "#!/bin/sh\n"
           << "n=$(stat -L -c %t:%T /dev/null)\n"
           << "for fd in 0 1 2; do [ \"$(stat -L -c %t:%T /proc/$$/fd/$fd)\" = \"$n\" ] || "
              "echo \"fd $fd is not null\" >> '"
           << log().string() << "'; done\n"
           << "for a in \"$@\"; do echo \"arg:$a\" >> '" << log().string() << "'; done\n"
           << "exit " << status << "\n";
    script.close();
    std::filesystem::permissions(program(), std::filesystem::perms::owner_all);
  }
  std::string program() const { return (folder_.path() / "opener").string(); }
  std::filesystem::path log() const { return folder_.path() / "log"; }
  std::string logged() const {
    std::ifstream in(log());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

private:
  TemporaryFolder folder_;
};

TEST(OpenBrowser, HandsWebAddressesToTheOpenerWithNothingAttached) {
  FakeOpener opener(0);
  EXPECT_TRUE(open_browser_with(opener.program(), "https://quenlor.example/a?b=c d&e"));
  EXPECT_TRUE(open_browser_with(opener.program(), "http://127.0.0.1:8976/x"));
  EXPECT_EQ(opener.logged(), "arg:https://quenlor.example/a?b=c d&e\narg:http://127.0.0.1:8976/x\n")
      << "one argument each, unchanged, and no standard stream attached";
}

TEST(OpenBrowser, OtherAddressesAreNeverHandedOn) {
  FakeOpener opener(0);
  for (const char* address :
       {"file:///etc/passwd", "HTTPS://quenlor.example", "javascript:x", "-https://x", "", "mailto:a@b"}) {
    EXPECT_FALSE(open_browser_with(opener.program(), address)) << address;
  }
  EXPECT_EQ(opener.logged(), "") << "the opener never ran";
}

TEST(OpenBrowser, AFailingOrMissingOpenerIsFalse) {
  FakeOpener failing(3);
  EXPECT_FALSE(open_browser_with(failing.program(), "https://quenlor.example"));
  EXPECT_FALSE(open_browser_with("/nonexistent/quenlor-opener", "https://quenlor.example"));
  EXPECT_EQ(browser_opener, "xdg-open");
}

}  // namespace
}  // namespace quenlor::cli
