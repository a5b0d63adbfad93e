// The `quenlor` program.

#include <span>

#include "cli/program.h"

int main(int argc, char** argv) {
  quenlor::cli::prepare_process();
  // argv[0] is the program's name and is dropped; an empty argument vector is passed through
  // unchanged.
  const std::span<char* const> args(argv, static_cast<std::size_t>(argc));
  return quenlor::cli::main::main(args.empty() ? args : args.subspan(1));
}
