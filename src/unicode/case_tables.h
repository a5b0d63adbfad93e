#pragma once
// The case-mapping tables, generated at build time from the Unicode Character Database (see
// make_case_tables.cpp). Plain constant data: nothing runs at start-up to set them up.

#include <cstdint>
#include <span>

namespace quenlor::unicode::tables {

// Code points first..last map to cp + delta; with stride 2 only every second one does
// (first, first + 2, ...), as in the alternating capital/small pairs of Latin Extended-A.
// Sorted by `first`; ranges never overlap.
struct CaseRange {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::uint32_t stride;
};

// A code point whose mapping is two or three code points (U+0130 to "i" and U+0307; U+00DF to
// "SS"). Unused places of `to` hold 0. Sorted by `from`.
struct MultiMapping {
  char32_t from;
  char32_t to[3];
};

// Inclusive ranges of code points that have a property; sorted, merged, never overlapping.
struct Range {
  char32_t first;
  char32_t last;
};

extern const std::span<const CaseRange> lower_single;
extern const std::span<const MultiMapping> lower_multi;
extern const std::span<const CaseRange> upper_single;
extern const std::span<const MultiMapping> upper_multi;
extern const std::span<const Range> cased;
extern const std::span<const Range> case_ignorable;

}  // namespace quenlor::unicode::tables
