/*
 * Tests open_browser_with by pointing it at a fake opener, which is a shell script written into a
 * temporary folder. The script appends to a log beside it a line for each argument and a line for
 * each standard stream that is not the null device. Each test therefore judges the call by its
 * boolean result and by the log text. The fixture runs each open on a platform Runtime and passes
 * the given patience through. The cases cover accepted addresses, refused addresses, a failing or
 * missing opener, and an opener that outlives its patience.
 */
#include "cli/browser.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "temporary_folder.h"

namespace quenlor::cli {
namespace {

using test::TemporaryFolder;

// A fake opener program that records its arguments, and whether its standard streams are the
// null device, in a file beside it; it exits with `status`, after `before_exit` (shell commands).
class FakeOpener {
public:
  explicit FakeOpener(int status, std::string_view before_exit = "") {
    std::ofstream script(program());
    // The script compares the device numbers of fds 0 to 2, read through /proc, with those of
    // /dev/null. It logs a line only for a stream that differs, so a log holding nothing but
    // "arg:" lines means every stream was the null device.
    script << "#!/bin/sh\n"
           << "n=$(stat -L -c %t:%T /dev/null)\n"
           << "for fd in 0 1 2; do [ \"$(stat -L -c %t:%T /proc/$$/fd/$fd)\" = \"$n\" ] || "
              "echo \"fd $fd is not null\" >> '"
           << log().string() << "'; done\n"
           << "for a in \"$@\"; do echo \"arg:$a\" >> '" << log().string() << "'; done\n"
           << before_exit << "\n"
           << "exit " << status << "\n";
    script.close();
    // owner_all makes the script executable by its owner; without it the exec fails and every open
    // would read as a failure.
    std::filesystem::permissions(program(), std::filesystem::perms::owner_all);
  }
  std::string program() const { return (folder_.path() / "opener").string(); }
  std::filesystem::path folder() const { return folder_.path(); }
  std::filesystem::path log() const { return folder_.path() / "log"; }
  std::string logged() const {
    std::ifstream in(log());
    // An absent log reads as an empty string, which is how the tests see that the opener never
    // ran.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

private:
  TemporaryFolder folder_;
};

class OpenBrowser : public ::testing::Test {
protected:
  bool open(std::string_view opener, std::string_view address,
            std::chrono::milliseconds patience = opener_patience) {
    return runtime->run(open_browser_with(*runtime, opener, address, patience));
  }

  // value() throws if the runtime cannot be created, so the fixture fails before any test body
  // runs.
  std::unique_ptr<platform::Runtime> runtime = platform::Runtime::create().value();
};

TEST_F(OpenBrowser, HandsWebAddressesToTheOpenerWithNothingAttached) {
  FakeOpener opener(0);
  EXPECT_TRUE(open(opener.program(), "https://quenlor.example/a?b=c d&e"));
  EXPECT_TRUE(open(opener.program(), "http://127.0.0.1:8976/x"));
  // Both calls append to the same log, so the expected text is the two addresses in call order.
  // There are no "fd" lines, and the blank and '&' stay inside one argument.
  EXPECT_EQ(opener.logged(), "arg:https://quenlor.example/a?b=c d&e\narg:http://127.0.0.1:8976/x\n")
      << "one argument each, unchanged, and no standard stream attached";
}

TEST_F(OpenBrowser, OtherAddressesAreNeverHandedOn) {
  FakeOpener opener(0);
  // The refused cases include an upper-case scheme, a leading dash, the empty string and schemes
  // other than http and https.
  for (const char* address :
       {"file:///etc/passwd", "HTTPS://quenlor.example", "javascript:x", "-https://x", "", "mailto:a@b"}) {
    EXPECT_FALSE(open(opener.program(), address)) << address;
  }
  EXPECT_EQ(opener.logged(), "") << "the opener never ran";
}

TEST_F(OpenBrowser, AFailingOrMissingOpenerIsFalse) {
  FakeOpener failing(3);
  EXPECT_FALSE(open(failing.program(), "https://quenlor.example"));
  EXPECT_FALSE(open("/nonexistent/quenlor-opener", "https://quenlor.example"));
  // The same test also fixes the default opener's name.
  EXPECT_EQ(browser_opener, "xdg-open");
}

// An opener that runs the browser itself ends only when the browser is closed: past its
// patience it counts as opened and is left running, never killed.
TEST_F(OpenBrowser, AnOpenerStillRunningCountsAsOpenedAndIsLeftToRun) {
  // The script waits up to 600 × 0.1 s for a "release" file, then logs "ended" and exits 3. Had
  // the open waited for that status, it would have returned false.
  FakeOpener slow(3,
                  "i=0; while [ ! -e \"$(dirname \"$0\")/release\" ] && [ $i -lt 600 ]; do sleep 0.1; "
                  "i=$((i+1)); done; echo ended >> \"$(dirname \"$0\")/log\"");
  // A 200 ms patience ends long before the script's wait, so true here can come only from the
  // still-running rule.
  EXPECT_TRUE(open(slow.program(), "https://quenlor.example", std::chrono::milliseconds(200)));
  EXPECT_EQ(slow.logged().find("ended"), std::string::npos) << "the opener was waited for to its end";

  // Creating the release file lets the script finish. The loop then polls the log for up to 600 ×
  // 50 ms (30 s) for "ended".
  std::ofstream(slow.folder() / "release").close();
  for (int i = 0; i < 600 && slow.logged().find("ended") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // "ended" in the log shows the opener ran to its own end rather than being stopped when the open
  // returned.
  EXPECT_EQ(slow.logged(), "arg:https://quenlor.example\nended\n") << "the opener went on to its own end";
}

}  // namespace
}  // namespace quenlor::cli
