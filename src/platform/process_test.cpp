#include "platform/process.h"

#include <fcntl.h>
#include <stdlib.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quenlor::platform {
namespace {

std::expected<ExitStatus, SpawnError> run_and_wait(std::span<const std::string> argv,
                                                   ChildOutput output = ChildOutput::shared) {
  auto runtime = Runtime::create().value();
  return runtime->run(run_child(*runtime, argv, output));
}

std::expected<ExitStatus, SpawnError> shell(const std::string& script) {
  const std::vector<std::string> argv = {"sh", "-c", script};
  return run_and_wait(argv);
}

TEST(RunAndWait, ReportsHowTheChildEnded) {
  struct Case {
    const char* script;
    bool success;
    const char* text;
  };
  const Case cases[] = {
      {"exit 0", true, "exit status: 0"},
      {"exit 3", false, "exit status: 3"},
      {"kill -9 $$", false, "signal: 9 (SIGKILL)"},
      // Standard input is the null device, whatever this process reads from.
      {"if read line; then exit 1; else exit 0; fi", true, "exit status: 0"},
  };
  for (const auto& c : cases) {
    const auto status = shell(c.script);
    ASSERT_TRUE(status) << c.script;
    EXPECT_EQ(status->success(), c.success) << c.script;
    EXPECT_EQ(status->text(), c.text) << c.script;
  }
}

TEST(RunAndWait, TheChildDoesNotInheritAnIgnoredSigpipe) {
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old), 0);
  const auto status = shell("kill -s PIPE $$; exit 5");
  ::sigaction(SIGPIPE, &old, nullptr);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text(), "signal: 13 (SIGPIPE)");
}

TEST(RunAndWait, DiscardedOutputGoesToTheNullDevice) {
  // Each stream of the child is asked which file it is; the answers are compared with the null
  // device's identity.
  const std::vector<std::string> argv = {"sh", "-c",
                                         "n=$(stat -L -c %t:%T /dev/null); "
                                         "[ \"$(stat -L -c %t:%T /proc/$$/fd/1)\" = \"$n\" ] && "
                                         "[ \"$(stat -L -c %t:%T /proc/$$/fd/2)\" = \"$n\" ]"};
  const auto discarded = run_and_wait(argv, ChildOutput::discarded);
  ASSERT_TRUE(discarded);
  EXPECT_TRUE(discarded->success()) << discarded->text();
}

// Descriptors that a library opened without close-on-exec (libcurl's wake-up socket pair, for
// one) stay with this process.
TEST(RunAndWait, TheChildInheritsNoDescriptorButItsStandardStreams) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);  // without O_CLOEXEC
  const int high = ::fcntl(pipe_ends[0], F_DUPFD, 60);
  ASSERT_GE(high, 60);
  const auto status = shell("[ ! -e /proc/self/fd/" + std::to_string(pipe_ends[1]) +
                            " ] && [ ! -e /proc/self/fd/" + std::to_string(high) + " ]");
  for (int fd : {pipe_ends[0], pipe_ends[1], high}) ::close(fd);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->success()) << status->text();
}

// Sets an environment variable for the life of the holder.
class ScopedVariable {
public:
  ScopedVariable(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() { ::unsetenv(name_); }

private:
  const char* name_;
};

// The service token stays with this process; every other variable, also one whose name merely
// starts with the token's, reaches the child unchanged.
TEST(RunAndWait, TheChildGetsTheEnvironmentWithoutTheServiceToken) {
  const ScopedVariable token("QUENLOR_TOKEN", "svc-secret");
  const ScopedVariable kept("QUENLOR_HOST", "https://q.example");
  const ScopedVariable similar("QUENLOR_TOKEN_FILE", "kept too");
  const std::string script =
      "[ \"${QUENLOR_TOKEN-unset}\" = unset ] && [ \"$QUENLOR_HOST\" = https://q.example ] && "
      "[ \"$QUENLOR_TOKEN_FILE\" = 'kept too' ] && [ -n \"$PATH\" ] && "
      "! env | grep -q svc-secret";
  const std::vector<std::string> argv = {"sh", "-c", script};
  const auto plain = run_and_wait(argv);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->success()) << plain->text();
  const auto fed = run_with_input(argv, "");
  ASSERT_TRUE(fed);
  EXPECT_TRUE(fed->success()) << fed->text();
}

TEST(RunWithInput, TheChildReadsTheTextOnItsStandardInput) {
  const std::vector<std::string> argv = {"sh", "-c", "[ \"$(cat)\" = \"$(printf 'one\\ntwo')\" ]"};
  const auto status = run_with_input(argv, "one\ntwo\n");
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->success()) << status->text();

  // A child that reads nothing closes the pipe early: that is no failure, and its own status
  // counts.
  const std::vector<std::string> quits = {"sh", "-c", "exec 0<&-; exit 4"};
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old), 0);
  const auto early = run_with_input(quits, std::string(1 << 20, 'x'));
  ::sigaction(SIGPIPE, &old, nullptr);
  ASSERT_TRUE(early);
  EXPECT_EQ(early->text(), "exit status: 4");
}

TEST(RunAndWait, AProgramThatIsNotOnThePathIsNotStarted) {
  const std::vector<std::string> argv = {"quenlor-no-such-program-here", "x"};
  const auto status = run_and_wait(argv);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "No such file or directory (os error 2)");
}

// The interrupt leaves a wait for a child that does not end at once. The child is not killed,
// and its end is collected when it comes, by nobody the command waits for.
TEST(WaitForChild, TheInterruptLeavesTheWaitAndTheChildIsCollectedLater) {
  auto runtime = Runtime::create().value();
  const std::vector<std::string> argv = {"sleep", "600"};
  const auto pid = start_child(argv);
  ASSERT_TRUE(pid);
  auto command = [&]() -> Task<std::expected<ExitStatus, SpawnError>> {
    ::raise(SIGINT);  // the listener already exists: the first branch set it up
    co_return co_await wait_for_child(*runtime, *pid);
  };
  const auto outcome = runtime->run(race(runtime->interrupted(), command()));
  EXPECT_EQ(outcome.index(), 0u);
  EXPECT_EQ(::kill(*pid, 0), 0) << "the child was ended";

  ASSERT_EQ(::kill(*pid, SIGKILL), 0);
  bool collected = false;
  for (int i = 0; i < 10000 && !collected; ++i) {
    collected = ::kill(*pid, 0) != 0 && errno == ESRCH;  // a child not yet collected still answers
    if (!collected) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(collected) << "the child's end was not collected";
}

}  // namespace
}  // namespace quenlor::platform
