#pragma once
// Looking at eight bytes of a string at once, for the tokenizer's and the writer's scans over
// plain text.

#include <cstdint>

namespace quenlor::json {

// Whether any of the eight bytes in `w` may need a closer look: below 0x20, '"' or '\\', and
// with `extra` also 0x7F and every byte with the high bit set. It never misses such a byte; it may
// also flag a plain byte after one (the caller then looks at each byte itself).
inline bool needs_attention(std::uint64_t w, bool extra) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  auto has_zero = [](std::uint64_t x) { return ((x - ones) & ~x & highs) != 0; };
  const bool below_space = ((w - ones * 0x20) & ~w & highs) != 0;
  const bool special = has_zero(w ^ (ones * '"')) || has_zero(w ^ (ones * '\\'));
  if (!extra) return below_space || special;
  return below_space || special || (w & highs) != 0 || has_zero(w ^ (ones * 0x7F));
}

}  // namespace quenlor::json
