#pragma once
// Ends the process over a broken invariant of data built into the program (never over a user's
// or the service's error): writes the message and a line break on standard error, then aborts.

#include <string_view>

namespace quenlor::ops {

[[noreturn]] void stop(std::string_view message);

}  // namespace quenlor::ops
