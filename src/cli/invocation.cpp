#include "cli/invocation.h"

#include "cli/interrupt.h"

namespace quenlor::cli {

std::expected<void, Failure> save_settings(Invocation& invocation, const SettingsChange& change) {
  if (auto going_on = unless_interrupted(invocation.runtime); !going_on) return going_on;
  auto saved = save_settings(invocation.settings, invocation.output.mode.format, change,
                             invocation.runtime.interrupt_stop());
  if (!saved && saved.error().interrupted) return std::unexpected(Failure::stopped());
  // The file is replaced whole or not at all; the command ends right after when the interrupt
  // came meanwhile.
  return unless_interrupted(invocation.runtime);
}

}  // namespace quenlor::cli
