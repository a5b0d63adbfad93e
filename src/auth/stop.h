#pragma once
// Stopping the program on a broken invariant that no input can cause (a failing entropy source).
// This is not an error path: it writes the expectation that failed, and the reason when one is
// known, to standard error and aborts. A library this computer lacks is no such invariant: it is
// reported as a failure that says what to install.

#include <string_view>

namespace quenlor {

[[noreturn]] void stop_program(std::string_view expectation, std::string_view reason = {});

}  // namespace quenlor
