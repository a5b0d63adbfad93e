/*
 * Turns an interrupt that the runtime has heard into the stopped failure; otherwise the command
 * goes on.
 */
#include "cli/interrupt.h"

namespace quenlor::cli {

std::expected<void, Failure> unless_interrupted(const platform::Runtime& runtime) {
  if (runtime.interrupt_heard()) return std::unexpected(Failure::stopped());
  return {};
}

}  // namespace quenlor::cli
