#pragma once
// The entry of the program and the spine of every run: start-up, the hidden completion answer,
// and the run of one command raced against the interrupt, with its one printed failure.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli/handlers.h"
#include "failures/failure.h"
#include "platform/runtime_task.h"

namespace quenlor::platform {
class Runtime;
}

namespace quenlor::cli {

// Makes the process safe to run: SIGPIPE ignored (a write to a vanished reader fails with a
// broken pipe instead of ending the process), and standard input, output and error opened on
// /dev/null when they are not open. Aborts when even that fails.
void prepare_process();

// A program argument as text, invalid UTF-8 replaced by U+FFFD.
std::string lossy_arg(const char* arg);

namespace main {

// The program: the arguments after the program's name to the process exit status. Commands go
// to the handlers of `table`. An exception that escapes ends the run like any failure, printed in
// the run's output mode, with exit status 1.
std::uint8_t main(std::span<char* const> args, const CommandHandlers& table = handlers());

// Parses, settles the mode, reads the settings and dispatches the command to the handlers of
// `table`, raced against the interrupt; prints a failure once. Returns the run's exit kind.
platform::Task<ExitKind> run_command_line(platform::Runtime& runtime, std::vector<std::string> words,
                                          const CommandHandlers& table = handlers());

}  // namespace main
}  // namespace quenlor::cli
