#pragma once
// Idempotency keys: a write that carries one may be repeated, and the service runs it once.

#include <string>

namespace quenlor::net {

// A new random version-4 UUID: 36 characters, lower-case hexadecimal digits in groups of 8, 4,
// 4, 4 and 12 joined by "-". A failing entropy source stops the program.
std::string new_idempotency_key();

}  // namespace quenlor::net
