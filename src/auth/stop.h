#pragma once
// Stopping the program on a broken invariant that no input can cause (a failing entropy source,
// an HTTP client that cannot be built). This is not an error path: it writes the expectation
// that failed, and the reason when one is known, to standard error and aborts.

#include <string_view>

namespace quenlor {

[[noreturn]] void stop_program(std::string_view expectation, std::string_view reason = {});

}  // namespace quenlor
