#pragma once
// The context of one run, lent by reference to the dispatcher and to every command handler.

#include <expected>
#include <functional>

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

// What a command tells of a save that failed (not for the interrupt).
using SettingsNotSavedNotice = std::function<void(const SettingsNotSaved&)>;

// Makes a change to the run's settings and saves it to config.json (see `try_save_settings` in
// settings.h). A save that fails does not fail the command: `notice` tells of it, by default the
// warning of `warn_not_saved`. The interrupt, before the save, while it waits or while it
// replaces the file, ends the command as stopped.
[[nodiscard]] std::expected<void, Failure> save_settings(Invocation& invocation, const SettingsChange& change,
                                                         const SettingsNotSavedNotice& notice = {});

}  // namespace quenlor::cli
