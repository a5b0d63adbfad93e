#pragma once
// Bytes from the system's entropy source, for sign-in secrets and idempotency keys.

#include <span>

namespace quenlor::base {

// Fills `bytes` from the system's entropy source, in as many calls as it takes. A failing
// source stops the program: there is no fallback source, and nothing random may be made up.
void fill_random(std::span<unsigned char> bytes);

}  // namespace quenlor::base
