#pragma once
// Threads that nobody joins: a blocking job left to finish on its own (a lock wait, a keychain
// call) while the command's thread goes on, or ends without it.

#include <functional>
#include <optional>
#include <string>

namespace quenlor::platform {

// Starts `job` on a thread of its own and lets it go. The thread, and every thread a library
// starts from it, blocks SIGINT: the signal is then taken by the command's own thread, whose
// handler raises the interrupt latch, and never by a thread stuck inside a library. The error is
// the reason the thread could not be started; `job` did not run then.
std::optional<std::string> start_detached(std::move_only_function<void()> job);

}  // namespace quenlor::platform
