#pragma once
// The end of a command whose last step is one write: exit kind ok when the writer printed, else
// the writer's failure.

#include <expected>
#include <utility>

#include "cli/handlers.h"
#include "failures/failure.h"

namespace quenlor::cli::help {

inline CommandResult finished(std::expected<void, Failure> printed) {
  if (!printed) return std::unexpected(std::move(printed.error()));
  return ExitKind::ok;
}

}  // namespace quenlor::cli::help
