#pragma once
// Ends the process over a broken invariant that no input can cause: data built into the program
// that does not read, a failing entropy source. It is never used for a user's or the service's
// error, and not for a library this computer lacks (that is a failure that says what to
// install). Writes the message and a line break on standard error, then aborts.

#include <string_view>

namespace quenlor::base {

[[noreturn]] void stop_program(std::string_view message);

}  // namespace quenlor::base
