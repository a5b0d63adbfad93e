#pragma once
// The context of one run, lent by reference to the dispatcher and to every command handler.

#include "cli/command_line.h"
#include "cli/environment.h"
#include "cli/mode.h"
#include "cli/settings.h"
#include "failures/failure.h"

namespace quenlor::platform {
class Runtime;
}

namespace quenlor::cli {

struct Invocation {
  CommandLine line;            // the parsed arguments and the recognised command
  Settings settings;           // the settings folder and config.json; handlers change it in place
  Mode mode;                   // agent, prompts, format, pager and the other mode decisions
  Output output;               // what every writer takes
  Env env;                     // the environment, read through this only
  platform::Runtime& runtime;  // the run's async runtime, for timers, HTTP clients and listeners
};

// Makes a change to the run's settings and saves it to config.json (see `save_settings` in
// settings.h). A save that fails only warns and the command goes on; the interrupt, during the
// save or before it, ends the command as stopped.
[[nodiscard]] std::expected<void, Failure> save_settings(Invocation& invocation, const SettingsChange& change);

}  // namespace quenlor::cli
