// Ctrl-C while the program waits for a keychain call that gets no answer: the command ends at
// once, as stopped, keeping nothing, whether the call was made for the command's own thread (a
// sign-in's save) or for a thread of its own (the store side of a token refresh); the call is left
// behind on its thread, inside the keychain library, and the program still ends cleanly. Runs in
// the private keyring session of scripts/with-test-keyring, whose keychain service is made to
// stop answering.
//
// Standard input is a terminal, so each keychain call may take a person's 30 s: ending in half of
// that tells the interrupt from the bound.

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
// How long a keychain call may take when a person may be typing into an unlock prompt.
constexpr auto bound_at_terminal = 30s;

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

// Whether the process `pid` runs a thread with this name.
bool runs_thread_named(pid_t pid, std::string_view name) {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    if (read_file(task.path() / "comm") == std::string(name) + "\n") return true;
  }
  return false;
}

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

TEST_F(KeyringInterrupt, CtrlCDuringAKeychainCallEndsTheCommandAtOnce) {
  const std::string host = "http://127.0.0.1:9";
  const auto pid = service_process();
  ASSERT_TRUE(pid) << "no keychain service on the session bus";
  StoppedKeychainService service(*pid);
  ASSERT_TRUE(service.stopped());

  auto run = quenlor.start({"auth", "login", "--with-token", "--store", "keyring", "--host", host, "--json"},
                           {.env = env, .stdin_text = "tok\n", .terminal = true});
  // The keychain library is loaded for the save's first call, which then waits for the answer.
  ASSERT_TRUE(loads_keychain_library(run->pid()));
  run->interrupt();
  const bool ended_at_once = run->ends_within(bound_at_terminal / 2);
  service.resume();
  const Result r = run->finish();

  EXPECT_TRUE(ended_at_once) << "the run waited for the keychain";
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(r.err, stopped_json);
  EXPECT_EQ(r.out, "");
  // The save left behind may still land in the keychain; no profile records it.
  EXPECT_FALSE(std::filesystem::exists(quenlor.config_dir() / "config.json")) << "nothing saved after it";
}

// A command renewing an expired sign-in takes the profile's refresh lock and reads the stored
// sign-in again on a thread of its own. The interrupt ends the command while that read waits in
// the keychain library: the program exits as stopped, and the thread it leaves behind there does
// not make the exit crash.
TEST_F(KeyringInterrupt, CtrlCLeavesARefreshThatWaitsOnTheKeychainBehind) {
  const std::string host = "http://127.0.0.1:9";
  const Issuer issuer = Issuer::parse(host).value();
  const ProfileKey key = ProfileKey::create(issuer, "default").value();
  auto credential = Credential::create(CredentialKind::person, issuer, host + "/api/v1", SecretText("at-1"))
                        .value()
                        .with_refresh(SecretText("rt-1"), "quenlor-cli", host + "/oauth/token");
  credential.set_expires_at(1);  // long past: the command renews it before it calls the service
  std::filesystem::create_directories(quenlor.config_dir());
  ASSERT_TRUE(store::open(StoreKind::keyring, quenlor.config_dir(), {.bound = bound_at_terminal})
                  .value()
                  ->save(key, credential));
  std::ofstream(quenlor.config_dir() / "config.json")
      << R"({"profiles":{")" << host << R"(#default":{"store":"keyring","kind":"person"}}})";
  // Another process's refresh holds the profile's lock until the keychain service has stopped.
  const auto lock_path = quenlor.config_dir() / (store::file_stem(key) + ".lock");
  const int held = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  auto run = quenlor.start({"clients", "list", "--host", host, "--json"}, {.env = env, .terminal = true, .keep_terminal_open = true});
  ASSERT_TRUE(eventually([&] { return someone_waits_to_lock(lock_path); })) << "the refresh never waited";
  const auto pid = service_process();
  ASSERT_TRUE(pid) << "no keychain service on the session bus";
  StoppedKeychainService service(*pid);
  ASSERT_TRUE(service.stopped());
  ::close(held);
  // With the lock, the refresh reads the stored sign-in again: a keychain call on a thread of its
  // own, which now waits for the stopped service.
  ASSERT_TRUE(eventually([&] { return runs_thread_named(run->pid(), "keychain call"); }));
  run->interrupt();
  const bool ended_at_once = run->ends_within(bound_at_terminal / 2);
  service.resume();
  const Result r = run->finish();

  EXPECT_TRUE(ended_at_once) << "the run waited for the keychain";
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(r.err, stopped_json) << "nothing but the failure: no crash, no report";
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace quenlor::e2e
