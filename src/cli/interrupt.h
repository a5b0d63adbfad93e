#pragma once
// Ending a command that the interrupt (Ctrl-C) stopped: CANCELLED "Stopped.", exit 130.
//
// The interrupt drops the command where it waits on the runtime's loop. A wait that holds the
// command's thread (for a keychain call, for a lock) is left at once, and a call that cannot be
// left half-way (a file being replaced) is finished instead; either way the command asks
// `unless_interrupted` right after it, so that nothing is sent, asked or saved once the
// interrupt has come.

#include <expected>

#include "failures/failure.h"
#include "platform/runtime.h"

namespace quenlor::cli {

// `Failure::stopped()` when the interrupt has come; nothing otherwise.
std::expected<void, Failure> unless_interrupted(const platform::Runtime& runtime);

}  // namespace quenlor::cli
