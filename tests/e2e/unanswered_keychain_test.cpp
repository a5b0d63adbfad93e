// A keychain that never answers holds no command. The session bus is a socket that takes every
// connection and never writes back, as a wedged bus or keyring daemon does: each command that
// uses the keychain ends on its own at the call's bound with the keychain's failure, and Ctrl-C
// ends it at once. A sign-in into it records nothing.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"

namespace quenlor::e2e {
namespace {

using namespace std::chrono_literals;

// How long a keychain call may take where nobody can answer an unlock prompt, and where a person
// at a terminal may.
constexpr auto bound_unattended = 3s;
constexpr auto bound_at_terminal = 30s;

constexpr std::string_view host = "http://127.0.0.1:9";
constexpr std::string_view no_answer_json =
    R"({"error":{"code":"CREDENTIAL_STORE_UNAVAILABLE","message":"No system keychain is available (the )"
    R"(keychain did not answer within 3 s). Sign in with `--store file` to keep the token in a file only )"
    R"(you can read, or `--store ephemeral` to keep it in memory until this command ends.","exit_code":1,)"
    R"("retryable":false}})"
    "\n";
constexpr std::string_view stopped_json =
    R"({"error":{"code":"CANCELLED","message":"Stopped.","exit_code":130,"retryable":false}})"
    "\n";

// A Unix socket that accepts every connection and never writes a byte.
class SilentBus {
public:
  explicit SilentBus(std::filesystem::path path) : path_(std::move(path)) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.native().copy(address.sun_path, sizeof address.sun_path - 1);
    bound_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             ::listen(listener_, 64) == 0;
    acceptor_ = std::thread([this] {
      for (int taken; (taken = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        std::lock_guard held(mutex_);
        taken_.push_back(taken);
      }
    });
  }
  SilentBus(const SilentBus&) = delete;
  SilentBus& operator=(const SilentBus&) = delete;
  ~SilentBus() {
    ::shutdown(listener_, SHUT_RDWR);  // ends the wait in accept
    acceptor_.join();
    ::close(listener_);
    for (const int fd : taken_) ::close(fd);
  }

  bool listening() const { return bound_; }
  std::string address() const { return "unix:path=" + path_.string(); }
  std::size_t connections() {
    std::lock_guard held(mutex_);
    return taken_.size();
  }

private:
  std::filesystem::path path_;
  int listener_ = -1;
  bool bound_ = false;
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<int> taken_;
};

class UnansweredKeychain : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(bus.listening());
    std::filesystem::create_directories(quenlor.config_dir());
    std::ofstream(config_path()) << config;
  }

  struct Case {
    std::string name;
    std::vector<std::string> words;
  };
  // Every command that reads, writes or removes a stored sign-in in the keychain.
  static std::vector<Case> commands() {
    const std::string service(host);
    return {
        {"auth status", {"auth", "status", "--json"}},
        {"a command that calls the service", {"clients", "list", "--json"}},
        {"auth logout", {"auth", "logout", "--json"}},
        {"a sign-in under another profile",
         {"auth", "login", "--with-token", "--store", "keyring", "--profile", "other", "--host", service, "--json"}},
    };
  }

  std::filesystem::path config_path() const { return quenlor.config_dir() / "config.json"; }

  RunOptions options() const { return {.env = {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}}, .stdin_text = "tok\n"}; }

  const std::string config = R"({"host":"http://127.0.0.1:9","profiles":{"http://127.0.0.1:9#default":)"
                             R"({"store":"keyring","kind":"person"}}})";
  Quenlor quenlor;
  SilentBus bus{quenlor.home() / "bus"};
};

TEST_F(UnansweredKeychain, EachKeychainCommandEndsAtItsBound) {
  for (const Case& c : commands()) {
    SCOPED_TRACE(c.name);
    const std::size_t connections = bus.connections();
    auto run = quenlor.start(c.words, options());
    const bool ended = run->ends_within(bound_unattended * 10);
    if (!ended) run->kill();
    const Result r = run->finish();
    EXPECT_TRUE(ended) << "the keychain call was waited for without a bound";
    EXPECT_GT(bus.connections(), connections) << "the program never asked the keychain";
    EXPECT_EQ(r.status, 1) << "signal " << r.signal << "\n" << r.err;
    EXPECT_EQ(r.err, no_answer_json);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(config_path()), config) << "nothing recorded";
  }
}

// Standard input is a terminal: a person may be typing into an unlock prompt, and each call may
// take 30 s. The interrupt must end it in half of that.
TEST_F(UnansweredKeychain, CtrlCEndsAKeychainCommandAtOnce) {
  for (const Case& c : commands()) {
    SCOPED_TRACE(c.name);
    const std::size_t connections = bus.connections();
    RunOptions at_terminal = options();
    at_terminal.terminal = true;
    auto run = quenlor.start(c.words, at_terminal);
    ASSERT_TRUE(eventually([&] { return bus.connections() > connections; })) << "the program never asked the keychain";
    run->interrupt();
    const bool ended = run->ends_within(bound_at_terminal / 2);
    if (!ended) run->kill();
    const Result r = run->finish();
    EXPECT_TRUE(ended) << "the run waited for the keychain";
    EXPECT_EQ(r.status, 130) << "signal " << r.signal << "\n" << r.err;
    EXPECT_EQ(r.err, stopped_json);
    EXPECT_EQ(read_file(config_path()), config) << "nothing recorded";
  }
}

}  // namespace
}  // namespace quenlor::e2e
