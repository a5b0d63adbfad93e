#pragma once
// The pieces of the tests in which several processes refresh one stored sign-in at once: a child
// process spoken to by lines on its standard input and output, the environment it runs in, and a
// token endpoint that rotates the refresh token on every use. Their rounds: stress_rounds.h.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fake_service.h"
#include "stress_rounds.h"

extern char** environ;

namespace quenlor::test {

// A count from the environment variable `name`; `otherwise` when it is unset or not above 0.
inline int count_from_environment(const char* name, int otherwise) {
  const char* text = std::getenv(name);
  const int n = text == nullptr ? 0 : std::atoi(text);
  return n > 0 ? n : otherwise;
}

// The environment of the children: this one's without proxies, so that loopback requests go
// straight to the fake service.
inline std::vector<std::string> child_environment() {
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
  Child(const std::string& program, std::vector<std::string> args) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);

    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = child_environment();
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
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

// A token endpoint that rotates: each refresh token is good for one use only; a spent one is
// refused with invalid_grant, as sign-in servers do. Access token "A{n}" and refresh token
// "R{n}" come with the n-th rotation; every post is recorded.
class RotatingEndpoint {
public:
  struct Post {
    std::string presented;  // the refresh token it carried
    bool rotated = false;   // whether it was the current one, and so rotated it
    std::chrono::steady_clock::time_point at;
  };

  // A new round: `refresh` is the one current refresh token, no post seen yet.
  void start(std::string refresh) {
    const std::lock_guard lock(mutex_);
    current_ = std::move(refresh);
    posts_.clear();
  }

  Reply answer(const RecordedRequest& request) {
    std::string presented;
    for (std::string_view rest = request.body; !rest.empty();) {
      const std::string_view pair = rest.substr(0, rest.find('&'));
      rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
      if (pair.starts_with("refresh_token=")) presented = pair.substr(14);
    }
    // A short pause while the lock is held widens the window in which the other processes wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::lock_guard lock(mutex_);
    const bool current = presented == current_;
    posts_.push_back(Post{presented, current, std::chrono::steady_clock::now()});
    if (!spent_.insert(presented).second) ++spent_twice_;
    if (!current) return Reply::json(400, R"({"error":"invalid_grant"})");
    ++generation_;
    current_ = "R" + std::to_string(generation_);
    return Reply::json(200, R"({"access_token":"A)" + std::to_string(generation_) +
                                R"(","token_type":"Bearer","expires_in":)" + std::to_string(expires_in) +
                                R"(,"refresh_token":")" + current_ + "\"}");
  }

  std::vector<Post> posts() const {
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
  // The access token that came with the current refresh token.
  std::string current_access() const { return "A" + current().substr(1); }

  // How long each new access token lasts, in seconds.
  int expires_in = 3600;

private:
  mutable std::mutex mutex_;
  std::string current_;
  int generation_ = 0;
  std::vector<Post> posts_;
  int spent_twice_ = 0;
  std::set<std::string> spent_;
};

}  // namespace quenlor::test
