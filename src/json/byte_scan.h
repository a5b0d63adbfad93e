#pragma once
// Looking at several bytes of a string at once, for the tokenizer's and the writer's scans over
// plain text.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quenlor::json {

namespace byte_scan {

inline constexpr std::uint64_t ones = 0x0101010101010101ULL;
inline constexpr std::uint64_t highs = 0x8080808080808080ULL;

// The high bit of each byte of `w` that is zero. Exact up to the first such byte; a byte after
// it may be marked too.
constexpr std::uint64_t zero_bytes(std::uint64_t x) { return (x - ones) & ~x & highs; }

// The high bit of each byte below 0x20, '"' or '\\', with the same exactness.
constexpr std::uint64_t string_specials(std::uint64_t w) {
  return ((w - ones * 0x20) & ~w & highs) | zero_bytes(w ^ (ones * '"')) | zero_bytes(w ^ (ones * '\\'));
}

}  // namespace byte_scan

// Whether any of the eight bytes in `w` may need a closer look: below 0x20, '"' or '\\', and
// with `extra` also 0x7F and every byte with the high bit set. It never misses such a byte; it may
// also flag a plain byte after one (the caller then looks at each byte itself).
inline bool needs_attention(std::uint64_t w, bool extra) {
  using namespace byte_scan;
  if (!extra) return string_specials(w) != 0;
  return (string_specials(w) | (w & highs) | zero_bytes(w ^ (ones * 0x7F))) != 0;
}

// Where the first byte that ends a run of plain ASCII string text lies among the eight bytes of
// `w`, read from memory in order: below 0x20, '"', '\\' or with the high bit set. 8 when there
// is none. It may answer early (then the caller finds a plain byte there), never late.
inline unsigned first_string_stop(std::uint64_t w) {
  using namespace byte_scan;
  const std::uint64_t marks = string_specials(w) | (w & highs);
  if (marks == 0) return 8;
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<unsigned>(std::countr_zero(marks)) / 8;
  } else {
    return 0;  // the marks are exact only from the other end: look at every byte
  }
}

// The offset of the first byte at or after `i` in `text` that ends a run of plain ASCII string
// text (as `first_string_stop` names them), or text.size() when there is none. Sixteen bytes at
// a time where the machine can, then eight, then one.
inline std::size_t plain_run_end(std::string_view text, std::size_t i) {
  const char* data = text.data();
  const std::size_t size = text.size();
#if defined(__SSE2__)
  while (i + 16 <= size) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    // Compared as signed bytes, those below 0x20 and those with the high bit set are "< 0x20".
    const __m128i stops = _mm_or_si128(
        _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (mask != 0) return i + static_cast<unsigned>(std::countr_zero(mask));
    i += 16;
  }
#endif
  while (i + 8 <= size) {
    std::uint64_t w;
    std::memcpy(&w, data + i, 8);
    const unsigned stop = first_string_stop(w);
    i += stop;
    if (stop < 8) break;
  }
  while (i < size) {
    const auto b = static_cast<unsigned char>(data[i]);
    if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
    ++i;
  }
  return i;
}

}  // namespace quenlor::json
