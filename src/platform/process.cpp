#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/files.h"

extern char** environ;

namespace quenlor::platform {
namespace {

// posix_spawn's file actions, destroyed when dropped.
class FileActions {
public:
  FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

// posix_spawn's attributes, destroyed when dropped. The child gets the default action for
// SIGPIPE, which this program ignores for itself (an ignored signal would stay ignored across
// the exec).
class SpawnAttributes {
public:
  SpawnAttributes() {
    initialised_ = ::posix_spawnattr_init(&attributes_) == 0;
    if (!initialised_) return;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ok_ = ::posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0 &&
          ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF) == 0;
  }
  ~SpawnAttributes() {
    if (initialised_) ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attributes_; }

private:
  posix_spawnattr_t attributes_{};
  bool initialised_ = false;
  bool ok_ = false;
};

// The variables a child never gets: this program's own secrets.
bool withheld(std::string_view entry) { return entry.substr(0, entry.find('=')) == "QUENLOR_TOKEN"; }

// The environment of a child: this process's entries, in order, but the withheld ones. It points
// into `environ`, so it lives only as long as nothing changes the environment.
class ChildEnvironment {
public:
  ChildEnvironment() {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (!withheld(*entry)) entries_.push_back(*entry);
    }
    entries_.push_back(nullptr);
  }

  char* const* get() const { return entries_.data(); }

private:
  std::vector<char*> entries_;
};

// Starts the child: standard input from `input` (the null device when it is -1), standard
// output and error as `output` says, nothing else of this process.
std::expected<pid_t, SpawnError> spawn(std::span<const std::string> argv, int input, ChildOutput output) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  FileActions actions;
  if (!actions.ok()) return std::unexpected(SpawnError{ENOMEM});
  // dup2 onto 0 clears close-on-exec for the child's copy only.
  if (const int error =
          input >= 0 ? ::posix_spawn_file_actions_adddup2(actions.get(), input, STDIN_FILENO)
                     : ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
      error != 0) {
    return std::unexpected(SpawnError{error});
  }
  if (output == ChildOutput::discarded) {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      if (const int error = ::posix_spawn_file_actions_addopen(actions.get(), fd, "/dev/null", O_WRONLY, 0);
          error != 0) {
        return std::unexpected(SpawnError{error});
      }
    }
  }

  // Every descriptor but the three standard streams is closed in the child, also those that a
  // library opened without close-on-exec (libcurl's wake-up socket pair is one).
  if (const int error = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1); error != 0) {
    return std::unexpected(SpawnError{error});
  }

  SpawnAttributes attributes;
  if (!attributes.ok()) return std::unexpected(SpawnError{ENOMEM});

  const ChildEnvironment environment;
  pid_t pid = 0;
  if (const int error =
          ::posix_spawnp(&pid, args[0], actions.get(), attributes.get(), args.data(), environment.get());
      error != 0) {
    return std::unexpected(SpawnError{error});
  }
  return pid;
}

std::expected<ExitStatus, SpawnError> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(SpawnError{errno});
  }
  if (WIFSIGNALED(status)) {
    return ExitStatus{.signalled = true, .code = WTERMSIG(status), .core_dumped = WCOREDUMP(status) != 0};
  }
  return ExitStatus{.signalled = false, .code = WEXITSTATUS(status), .core_dumped = false};
}

}  // namespace

std::string ExitStatus::text() const {
  if (!signalled) return "exit status: " + std::to_string(code);
  std::string out = "signal: " + std::to_string(code);
  if (const char* name = ::sigabbrev_np(code)) out += std::string(" (SIG") + name + ")";
  if (core_dumped) out += " (core dumped)";
  return out;
}

std::string SpawnError::text() const { return IoError::from_errno(code).text(); }

std::expected<pid_t, SpawnError> start_child(std::span<const std::string> argv, ChildOutput output) {
  return spawn(argv, -1, output);
}

Task<std::expected<ExitStatus, SpawnError>> wait_for_child(Runtime& runtime, pid_t pid) {
  // A named job: g++ 12 destroys a lambda temporary in a co_await operand twice.
  auto wait = [pid] { return wait_for(pid); };
  auto waited = co_await runtime.run_blocking(std::move(wait));
  if (!waited) co_return wait_for(pid);
  co_return std::move(*waited);
}

Task<std::expected<ExitStatus, SpawnError>> run_child(Runtime& runtime, std::span<const std::string> argv,
                                                      ChildOutput output) {
  auto pid = start_child(argv, output);
  if (!pid) co_return std::unexpected(pid.error());
  co_return co_await wait_for_child(runtime, *pid);
}

std::expected<ExitStatus, SpawnError> run_with_input(std::span<const std::string> argv, std::string_view input) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(SpawnError{errno});
  FileDescriptor read_end(ends[0]);
  FileDescriptor write_end(ends[1]);
  auto pid = spawn(argv, read_end.get(), ChildOutput::shared);
  if (!pid) return std::unexpected(pid.error());
  read_end.close();
  (void)write_all(write_end.get(), input);
  write_end.close();
  return wait_for(*pid);
}

}  // namespace quenlor::platform
