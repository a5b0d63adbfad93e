/*
 * Maps UTF-8 text to lower or upper case through sorted range tables. ASCII bytes are shifted
 * directly. Other bytes are decoded to a scalar value, which is looked up first in the table of
 * one-to-many mappings, then in the strided single mappings, and otherwise copied unchanged. When
 * lowering, capital sigma takes its final form when a cased letter comes before it and none comes
 * after, skipping case-ignorable characters both ways. Bytes that don't decode are copied as they
 * stand.
 */
#include "unicode/case.h"

#include <algorithm>

#include "unicode/case_tables.h"
#include "unicode/utf8.h"

namespace quenlor::unicode {
namespace {

constexpr char32_t capital_sigma = 0x03A3;
constexpr char32_t small_sigma = 0x03C3;
constexpr char32_t final_sigma = 0x03C2;

// Needs ranges sorted by first and not overlapping: the range just before the first one starting
// after cp is the only candidate. With {10–20} and {30–40}, cp 25 finds {10–20} and fails on 25 >
// 20.
bool in_ranges(std::span<const tables::Range> ranges, char32_t cp) {
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), cp,
                                      [](char32_t c, const tables::Range& r) { return c < r.first; });
  return after != ranges.begin() && cp <= std::prev(after)->last;
}

// Appends the full mapping of one scalar value through the given tables.
void append_mapped(std::string& out, char32_t cp, std::span<const tables::CaseRange> single,
                   std::span<const tables::MultiMapping> multi) {
  const auto m = std::lower_bound(multi.begin(), multi.end(), cp,
                                  [](const tables::MultiMapping& e, char32_t c) { return e.from < c; });
  if (m != multi.end() && m->from == cp) {
    // Unused slots of the fixed-size target array hold 0 and are skipped.
    for (char32_t to : m->to) {
      if (to != 0) append_utf8(out, to);
    }
    return;
  }
  const auto after = std::upper_bound(single.begin(), single.end(), cp,
                                      [](char32_t c, const tables::CaseRange& r) { return c < r.first; });
  if (after != single.begin()) {
    const auto& r = *std::prev(after);
    // The stride picks every n-th value of a range. For first 0x100, stride 2 and delta +1, 0x100
    // maps to 0x101, while 0x101 fails the stride test and is copied unchanged.
    if (cp <= r.last && (cp - r.first) % r.stride == 0) {
      append_utf8(out, static_cast<char32_t>(static_cast<std::int32_t>(cp) + r.delta));
      return;
    }
  }
  append_utf8(out, cp);
}

// Whether a cased letter follows `pos` (or precedes it, walking backwards), passing over
// case-ignorable characters: the two halves of the final-sigma context.
bool cased_after(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    const Decoded d = decode(text, pos);
    if (!is_case_ignorable(d.cp)) return is_cased(d.cp);
    pos += d.length;
  }
  return false;
}

bool cased_before(std::string_view text, std::size_t end) {
  while (end > 0) {
    const Decoded d = decode_before(text, end);
    if (!is_case_ignorable(d.cp)) return is_cased(d.cp);
    end -= d.length;
  }
  return false;
}

}  // namespace

bool is_cased(char32_t cp) { return in_ranges(tables::cased, cp); }
bool is_case_ignorable(char32_t cp) { return in_ranges(tables::case_ignorable, cp); }

namespace {

enum class Direction { lower, upper };

void append_mapped_text(std::string& out, std::string_view text, Direction direction) {
  const bool lower = direction == Direction::lower;
  const char ascii_from = lower ? 'A' : 'a';
  const int ascii_shift = lower ? 'a' - 'A' : 'A' - 'a';
  const auto single = lower ? tables::lower_single : tables::upper_single;
  const auto multi = lower ? tables::lower_multi : tables::upper_multi;

  // Reserves at least the input's length; mappings that grow a character may still reallocate.
  out.reserve(out.size() + text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (static_cast<unsigned char>(c) < 0x80) {  // the common case: one ASCII byte
      const bool letter = c >= ascii_from && c < ascii_from + 26;
      out.push_back(letter ? static_cast<char>(c + ascii_shift) : c);
      ++pos;
      continue;
    }
    const Decoded d = decode(text, pos);
    if (d.cp == not_scalar) {
      out.push_back(c);
    } else if (lower && d.cp == capital_sigma) {
      // Looks at the source text, not at what was written out. In "ΣΑΣ", the first Σ has nothing
      // cased before it, so it becomes σ; the last has Α before it and nothing after, so it
      // becomes ς.
      const bool final = cased_before(text, pos) && !cased_after(text, pos + d.length);
      append_utf8(out, final ? final_sigma : small_sigma);
    } else {
      append_mapped(out, d.cp, single, multi);
    }
    pos += d.length;
  }
}

}  // namespace

void append_lower(std::string& out, std::string_view text) { append_mapped_text(out, text, Direction::lower); }

void append_upper(std::string& out, std::string_view text) { append_mapped_text(out, text, Direction::upper); }

std::string to_lower(std::string_view text) {
  std::string out;
  append_lower(out, text);
  return out;
}

std::string to_upper(std::string_view text) {
  std::string out;
  append_upper(out, text);
  return out;
}

}  // namespace quenlor::unicode
