#pragma once
// Running another program as a child process, without a shell, and waiting for it. This is the
// one place where the program starts others (the pager, the browser opener, the AI apps' own
// tools). Every child gets this process's environment without QUENLOR_TOKEN: the service token
// is this program's secret, and nothing it starts has any use for it.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "platform/runtime.h"

namespace quenlor::platform {

// How a child process ended.
struct ExitStatus {
  bool signalled = false;  // ended by a signal rather than by exiting
  int code = 0;            // the exit code, or the signal's number
  bool core_dumped = false;

  bool success() const { return !signalled && code == 0; }
  // "exit status: 1", or "signal: 9 (SIGKILL)" (with " (core dumped)" when it left one).
  std::string text() const;
};

// Why a child could not be started: the system's error number and its text.
struct SpawnError {
  int code = 0;
  std::string text() const;  // "No such file or directory (os error 2)"
};

// Where a child's standard output and standard error go.
enum class ChildOutput : std::uint8_t {
  shared,     // the same as this process's
  discarded,  // the null device
};

// Starts `argv[0]`, found on the search path (PATH), with the arguments `argv[1..]`: standard
// input from the null device, standard output and standard error as `output` says, and no other
// descriptor of this process. `argv` must not be empty.
std::expected<pid_t, SpawnError> start_child(std::span<const std::string> argv,
                                             ChildOutput output = ChildOutput::shared);

// Waits for the child `pid` to end on a thread of its own, so that the runtime's loop goes on
// meanwhile and hears the interrupt. Dropping the wait leaves the child running (it is never
// killed), and that thread collects its end whenever it comes. When no thread can be started
// the wait blocks the loop.
Task<std::expected<ExitStatus, SpawnError>> wait_for_child(Runtime& runtime, pid_t pid);

// Starts a child as `start_child` does and waits for it as `wait_for_child` does.
Task<std::expected<ExitStatus, SpawnError>> run_child(Runtime& runtime, std::span<const std::string> argv,
                                                      ChildOutput output = ChildOutput::shared);

// Runs a child as `start_child` does, but with `input` on its standard input through a pipe, and
// standard output and error shared. The whole text is written unless the child stops reading
// first (the rest is then dropped without a word: standard input's pipe closed early is no
// failure), then the pipe is closed and the child awaited. It blocks the calling thread
// throughout: the child (a pager) has the terminal until it ends.
std::expected<ExitStatus, SpawnError> run_with_input(std::span<const std::string> argv, std::string_view input);

}  // namespace quenlor::platform
