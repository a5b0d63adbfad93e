// Ctrl-C while the program waits in a keychain call: a call on the command's thread is finished
// first, never torn, and the command ends right after it, as stopped, keeping nothing; a call on
// a thread of its own (the store side of a token refresh) is left behind, and the program still
// ends cleanly. Runs in the private keyring session of scripts/with-test-keyring, whose keychain
// service is made to stop answering.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "auth/store.h"
#include "harness.h"

namespace quenlor::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view stopped_json =
    R"({"error":{"code":"CANCELLED","message":"Stopped.","exit_code":130,"retryable":false}})"
    "\n";

// The keychain service of the session, stopped (SIGSTOP) for as long as this lives: every call
// into it waits for an answer.
class StoppedKeychainService {
public:
  explicit StoppedKeychainService(pid_t pid) : pid_(pid) { stopped_ = ::kill(pid_, SIGSTOP) == 0; }
  StoppedKeychainService(const StoppedKeychainService&) = delete;
  StoppedKeychainService& operator=(const StoppedKeychainService&) = delete;
  ~StoppedKeychainService() { resume(); }

  bool stopped() const { return stopped_; }
  void resume() {
    if (stopped_) ::kill(pid_, SIGCONT);
    stopped_ = false;
  }

private:
  pid_t pid_;
  bool stopped_ = false;
};

class KeyringInterrupt : public ::testing::Test {
protected:
  void SetUp() override {
    const char* mode = std::getenv("QUENLOR_TEST_KEYRING");
    if (mode == nullptr || std::string_view(mode) != "session")
      GTEST_SKIP() << "run through scripts/with-test-keyring";
    const char* bus_address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_NE(bus_address, nullptr);
    bus = bus_address;
    // GLib keeps its one-time allocations for the life of the process.
    env = {{"DBUS_SESSION_BUS_ADDRESS", bus}, {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
  }

  // The process that owns the keychain service's name on the session bus, once it has taken it
  // (the service registers a moment after it was started).
  std::optional<pid_t> service_process() const {
    for (int i = 0; i < 100; ++i) {
      const Result r =
          quenlor.run_other("/usr/bin/dbus-send",
                            {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:org.freedesktop.secrets"},
                            {.env = env});
      if (const std::size_t at = r.out.find("uint32 "); r.status == 0 && at != std::string::npos) {
        return static_cast<pid_t>(std::stol(r.out.substr(at + 7)));
      }
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }

  // Whether the process `pid` has loaded libsecret, within a generous while.
  static bool loads_keychain_library(pid_t pid) {
    const auto maps = "/proc/" + std::to_string(pid) + "/maps";
    for (int i = 0; i < 600; ++i) {
      if (read_file(maps).find("libsecret") != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  std::string bus;
  std::map<std::string, std::string> env;
  Quenlor quenlor;
};

TEST_F(KeyringInterrupt, CtrlCDuringAKeychainCallEndsTheCommandRightAfterIt) {
  const std::string host = "http://127.0.0.1:9";
  const auto pid = service_process();
  ASSERT_TRUE(pid) << "no keychain service on the session bus";
  StoppedKeychainService service(*pid);
  ASSERT_TRUE(service.stopped());

  auto run = quenlor.start({"auth", "login", "--with-token", "--store", "keyring", "--host", host, "--json"},
                           {.env = env, .stdin_text = "tok\n"});
  // The keychain library is loaded for the save's first call, which then waits for the answer.
  ASSERT_TRUE(loads_keychain_library(run->pid()));
  std::this_thread::sleep_for(200ms);
  run->interrupt();
  EXPECT_FALSE(run->ends_within(1s)) << "the keychain call was left half-way";
  service.resume();
  const Result r = run->finish();

  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(r.err, stopped_json);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::filesystem::exists(quenlor.config_dir() / "config.json")) << "nothing saved after it";
  auto with_store = env;
  with_store.emplace("QUENLOR_STORE", "keyring");
  const Result status = quenlor.run({"auth", "status", "--host", host, "--json"}, {.env = with_store});
  EXPECT_EQ(status.status, 4) << "no sign-in stays in the keychain that no profile records\n" << status.out;
}

// A command renewing an expired sign-in takes the profile's refresh lock and reads the stored
// sign-in again on a thread of its own. The interrupt ends the command while that thread waits in
// the keychain call: the program exits as stopped, and the thread it leaves behind inside the
// keychain library does not make the exit crash.
TEST_F(KeyringInterrupt, CtrlCLeavesARefreshThatWaitsOnTheKeychainBehind) {
  const std::string host = "http://127.0.0.1:9";
  const Issuer issuer = Issuer::parse(host).value();
  const ProfileKey key = ProfileKey::create(issuer, "default").value();
  auto credential = Credential::create(CredentialKind::person, issuer, host + "/api/v1", SecretText("at-1"))
                        .value()
                        .with_refresh(SecretText("rt-1"), "quenlor-cli", host + "/oauth/token");
  credential.set_expires_at(1);  // long past: the command renews it before it calls the service
  std::filesystem::create_directories(quenlor.config_dir());
  ASSERT_TRUE(store::open(StoreKind::keyring, quenlor.config_dir()).value()->save(key, credential));
  std::ofstream(quenlor.config_dir() / "config.json")
      << R"({"profiles":{")" << host << R"(#default":{"store":"keyring","kind":"person"}}})";
  // Another process's refresh holds the profile's lock until the keychain service has stopped.
  const auto lock_path = quenlor.config_dir() / (store::file_stem(key) + ".lock");
  const int held = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  auto run = quenlor.start({"clients", "list", "--host", host, "--json"}, {.env = env});
  std::this_thread::sleep_for(2s);  // by now the refresh waits for the lock
  const auto pid = service_process();
  ASSERT_TRUE(pid) << "no keychain service on the session bus";
  StoppedKeychainService service(*pid);
  ASSERT_TRUE(service.stopped());
  ::close(held);
  std::this_thread::sleep_for(500ms);  // by now it waits for the keychain's answer
  run->interrupt();
  const bool ended_at_once = run->ends_within(20s);
  service.resume();
  const Result r = run->finish();

  EXPECT_TRUE(ended_at_once) << "the run waited for the keychain";
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(r.err, stopped_json) << "nothing but the failure: no crash, no report";
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace quenlor::e2e
