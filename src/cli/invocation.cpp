#include "cli/invocation.h"

#include "cli/interrupt.h"

namespace quenlor::cli {

std::expected<void, Failure> save_settings(Invocation& invocation, const SettingsChange& change,
                                           const SettingsNotSavedNotice& notice) {
  if (auto going_on = unless_interrupted(invocation.runtime); !going_on) return going_on;
  const Format format = invocation.output.mode.format;
  auto saved = try_save_settings(invocation.settings, format, change, invocation.runtime.interrupt_stop());
  if (!saved) {
    if (saved.error().interrupted) return std::unexpected(Failure::stopped());
    if (notice) {
      notice(saved.error());
    } else {
      warn_not_saved(invocation.settings, format, saved.error());
    }
  }
  // The file is replaced whole or not at all; the command ends right after when the interrupt
  // came meanwhile.
  return unless_interrupted(invocation.runtime);
}

}  // namespace quenlor::cli
