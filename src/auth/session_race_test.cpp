// Two processes share one file store and one refresh token, and both refresh at once. The fake
// token endpoint rotates the refresh token on every use and refuses a spent one with
// invalid_grant, as sign-in servers do. Exactly one process may post; the other must adopt the
// rotation it stored. The race is run many times (QUENLOR_STRESS_ROUNDS, 100 by default).

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "auth/file_store.h"
#include "auth/form.h"
#include "fake_service.h"
#include "stress_rounds.h"

extern char** environ;

namespace quenlor {
namespace {

using test::FakeService;
using test::RecordedRequest;
using test::Reply;

namespace fs = std::filesystem;

// The environment of the children: this one's without proxies, so that loopback requests go
// straight to the fake service.
std::vector<std::string> child_environment() {
  std::vector<std::string> kept;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (name.ends_with("_proxy") || name.ends_with("_PROXY")) continue;
    kept.push_back(std::move(text));
  }
  return kept;
}

// One child process with pipes to its standard input and output.
class Child {
public:
  Child(const fs::path& folder, const std::string& issuer) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);

    std::vector<std::string> args = {QUENLOR_RACE_CHILD, folder.string(), issuer};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = child_environment();
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    if (::posix_spawn(&pid_, QUENLOR_RACE_CHILD, &actions, nullptr, argv.data(), envp.data()) !=
        0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (to_child_ >= 0) ::close(to_child_);
    if (from_child_ >= 0) ::close(from_child_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0; }

  // The next line the child writes, without its newline; "" when it ends first or stays silent
  // for a minute (a guard against a hanging test).
  std::string line() {
    std::string text;
    char c = 0;
    while (true) {
      pollfd ready{from_child_, POLLIN, 0};
      if (::poll(&ready, 1, 60'000) != 1) return "";
      if (::read(from_child_, &c, 1) != 1) return "";
      if (c == '\n') return text;
      text += c;
    }
  }

  void go() { EXPECT_EQ(::write(to_child_, "go\n", 3), 3); }

  // The child's exit status once it ends.
  int wait() {
    int status = 0;
    ::waitpid(std::exchange(pid_, -1), &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
};

// A token endpoint that rotates: each refresh token is good for one use only.
class RotatingEndpoint {
public:
  void start(std::string refresh) {
    const std::lock_guard lock(mutex_);
    current_ = std::move(refresh);
    posts_ = 0;
  }

  Reply answer(const RecordedRequest& request) {
    const auto pairs = login::query_params(request.body);
    const std::string presented(login::first_param(pairs, "refresh_token").value_or(""));
    // A short pause while the lock is held widens the window in which the other process waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::lock_guard lock(mutex_);
    ++posts_;
    if (!spent_.insert(presented).second) ++spent_twice_;
    if (presented != current_) return Reply::json(400, R"({"error":"invalid_grant"})");
    ++generation_;
    current_ = "R" + std::to_string(generation_);
    return Reply::json(200, R"({"access_token":"A)" + std::to_string(generation_) +
                                R"(","token_type":"Bearer","expires_in":3600,"refresh_token":")" +
                                current_ + "\"}");
  }

  int posts() const {
    const std::lock_guard lock(mutex_);
    return posts_;
  }
  int spent_twice() const {
    const std::lock_guard lock(mutex_);
    return spent_twice_;
  }
  std::string current() const {
    const std::lock_guard lock(mutex_);
    return current_;
  }

private:
  mutable std::mutex mutex_;
  std::string current_;
  int generation_ = 0;
  int posts_ = 0;
  int spent_twice_ = 0;
  std::set<std::string> spent_;
};

TEST(SessionRace, TwoProcessesSpendOneRefreshTokenOnce) {
  FakeService service;
  RotatingEndpoint endpoint;
  service.handle("POST", "/token",
                 [&](const RecordedRequest& request) { return endpoint.answer(request); });
  const std::string issuer_text = service.url();
  const ProfileKey key = ProfileKey::create(Issuer::parse(issuer_text).value(), "default").value();

  char pattern[] = "/tmp/quenlor-session-race-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path root = pattern;

  const int total = test::stress_rounds(100);
  std::map<std::string, int> outcomes;  // "posted" and "adopted" over all rounds
  for (int round = 0; round < total; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path folder = root / std::to_string(round);
    const std::string refresh = "R0-" + std::to_string(round);
    endpoint.start(refresh);
    auto credential = Credential::create(CredentialKind::person, key.issuer(),
                                         service.url("/api/v1"), SecretText("A0"))
                          .value();
    credential = std::move(credential).with_refresh(SecretText(refresh), "cli",
                                                    service.url("/token"));
    FileStore files(folder);
    ASSERT_TRUE(files.save(key, credential));

    Child first(folder, issuer_text), second(folder, issuer_text);
    ASSERT_TRUE(first.started() && second.started());
    ASSERT_EQ(first.line(), "ready");
    ASSERT_EQ(second.line(), "ready");
    first.go();
    second.go();
    const std::string results[] = {first.line(), second.line()};
    EXPECT_EQ(first.wait(), 0) << results[0];
    EXPECT_EQ(second.wait(), 0) << results[1];

    // One process posted and the other adopted its rotation: both hold the one new token.
    const std::string issued = "A" + endpoint.current().substr(1);
    std::multiset<std::string> seen(std::begin(results), std::end(results));
    EXPECT_EQ(seen, (std::multiset<std::string>{"posted 1 " + issued, "adopted 1 " + issued}));
    for (const auto& r : results) ++outcomes[r.substr(0, r.find(' '))];

    EXPECT_EQ(endpoint.posts(), 1);
    const auto saved = files.load(key).value();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->refresh_token()->expose(), endpoint.current());
    EXPECT_NE(endpoint.current(), refresh);
    if (HasFailure()) break;
  }
  EXPECT_EQ(endpoint.spent_twice(), 0);
  EXPECT_EQ(outcomes["posted"], total);
  EXPECT_EQ(outcomes["adopted"], total);
  fs::remove_all(root);
}

}  // namespace
}  // namespace quenlor
