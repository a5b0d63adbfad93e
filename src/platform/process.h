#pragma once
// Running another program as a child process, without a shell, and waiting for it. This is the
// one place where the program starts others (the pager, the browser opener, the AI apps' own
// tools). Every child gets this process's environment without QUENLOR_TOKEN: the service token
// is this program's secret, and nothing it starts has any use for it.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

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

// Runs `argv[0]`, found on the search path (PATH), with the arguments `argv[1..]`: standard input
// from the null device, standard output and standard error as `output` says, and no other
// descriptor of this process. Waits for it to end; an interrupted wait is repeated. `argv` must
// not be empty.
std::expected<ExitStatus, SpawnError> run_and_wait(std::span<const std::string> argv,
                                                   ChildOutput output = ChildOutput::shared);

// The same, with `input` on the child's standard input through a pipe, and standard output and
// error shared. The whole text is written unless the child stops reading first (the rest is then
// dropped without a word: standard input's pipe closed early is no failure), then the pipe is
// closed and the child awaited.
std::expected<ExitStatus, SpawnError> run_with_input(std::span<const std::string> argv, std::string_view input);

}  // namespace quenlor::platform
