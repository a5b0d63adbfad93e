#pragma once
// The program's one way to overwrite memory that held a secret (a token, a code, a stored
// sign-in) before it is freed or reused, so no copy is left behind.

#include <cstddef>
#include <string>

namespace quenlor::base {

// Overwrites `size` bytes at `data` with zeros in a way the compiler may not drop.
void wipe(void* data, std::size_t size) noexcept;

// Overwrites the characters of `text` (its size, not its spare capacity) with zeros.
inline void wipe(std::string& text) noexcept { wipe(text.data(), text.size()); }

}  // namespace quenlor::base
