#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

}  // namespace

std::string ExitStatus::text() const {
  if (!signalled) return "exit status: " + std::to_string(code);
  std::string out = "signal: " + std::to_string(code);
  if (const char* name = ::sigabbrev_np(code)) out += std::string(" (SIG") + name + ")";
  if (core_dumped) out += " (core dumped)";
  return out;
}

std::string SpawnError::text() const { return IoError::from_errno(code).text(); }

std::expected<ExitStatus, SpawnError> run_and_wait(std::span<const std::string> argv,
                                                   ChildOutput output) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  FileActions actions;
  if (!actions.ok()) return std::unexpected(SpawnError{ENOMEM});
  if (const int error = ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO,
                                                           "/dev/null", O_RDONLY, 0);
      error != 0) {
    return std::unexpected(SpawnError{error});
  }
  if (output == ChildOutput::discarded) {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      if (const int error =
              ::posix_spawn_file_actions_addopen(actions.get(), fd, "/dev/null", O_WRONLY, 0);
          error != 0) {
        return std::unexpected(SpawnError{error});
      }
    }
  }

  // Every descriptor but the three standard streams is closed in the child, also those that a
  // library opened without close-on-exec (libcurl's wake-up socket pair is one).
  if (const int error = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
      error != 0) {
    return std::unexpected(SpawnError{error});
  }

  SpawnAttributes attributes;
  if (!attributes.ok()) return std::unexpected(SpawnError{ENOMEM});

  pid_t pid = 0;
  if (const int error =
          ::posix_spawnp(&pid, args[0], actions.get(), attributes.get(), args.data(), environ);
      error != 0) {
    return std::unexpected(SpawnError{error});
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(SpawnError{errno});
  }
  if (WIFSIGNALED(status)) {
    return ExitStatus{.signalled = true, .code = WTERMSIG(status),
                      .core_dumped = WCOREDUMP(status) != 0};
  }
  return ExitStatus{.signalled = false, .code = WEXITSTATUS(status), .core_dumped = false};
}

}  // namespace quenlor::platform
