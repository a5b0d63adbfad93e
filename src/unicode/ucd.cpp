/*
 * Parses the Unicode Character Database text files into case mappings and property ranges.
 * for_each_line opens a file, splits every line with fields_of and hands the fields to a callback,
 * stopping with a "path:line: unexpected line" error at the first line the callback rejects.
 * read_case_mappings fills one map in two passes in a fixed order: simple mappings first, then
 * unconditional special casings overwrite or erase those entries, so swapping the passes would let
 * the simple mappings win. read_derived_property gathers the ranges of one property, then sorts
 * and merges them.
 */
#include "unicode/ucd.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string_view>

namespace quenlor::unicode::ucd {
namespace {

// Leading blanks and tabs go, and trailing ones go with a carriage return too, so CRLF files parse
// the same. For " \r" the first search finds '\r' but the second finds nothing, and npos + 1 wraps
// to 0, so the result is still empty.
std::string_view strip(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// The ';'-separated fields of a data line, each stripped of blanks; the comment after '#' is
// dropped. An empty or comment-only line gives no fields.
std::vector<std::string_view> fields_of(std::string_view line) {
  // The comment is cut off before splitting, so a ';' inside a comment never makes an extra field.
  if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  std::vector<std::string_view> fields;
  if (strip(line).empty()) return fields;
  // The last field runs to the end of the line, so a trailing ';' yields a final empty field:
  // "0130; 0069 0307; 0130; 0130; " gives five fields, the last one "". The SpecialCasing parser
  // counts on this.
  while (true) {
    const auto semi = line.find(';');
    fields.push_back(strip(line.substr(0, semi)));
    if (semi == std::string_view::npos) break;
    line.remove_prefix(semi + 1);
  }
  return fields;
}

// from_chars alone would accept a prefix such as "41x" or a number that overflows. The end check,
// the errc check and the 0x10FFFF limit reject these, and `out` is written only on success.
bool parse_code_point(std::string_view hex, char32_t& out) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  if (ec != std::errc{} || end != hex.data() + hex.size() || hex.empty() || value > 0x10FFFF) {
    return false;
  }
  out = value;
  return true;
}

// A blank-separated list of code points ("0069 0307").
bool parse_code_points(std::string_view list, std::u32string& out) {
  // The list is cleared first, so a list that fails part way never keeps code points from an
  // earlier call.
  out.clear();
  while (!(list = strip(list)).empty()) {
    const auto blank = list.find(' ');
    char32_t cp = 0;
    if (!parse_code_point(list.substr(0, blank), cp)) return false;
    out.push_back(cp);
    if (blank == std::string_view::npos) break;
    // Only the text before the blank is dropped. The next strip removes the blank itself, so runs
    // of blanks are also accepted.
    list.remove_prefix(blank);
  }
  return true;
}

// Calls `on_fields(fields)` for every data line of `file`; stops at the first error it returns.
template <class OnFields>
std::expected<void, std::string> for_each_line(const std::string& path, OnFields on_fields) {
  std::ifstream in(path);
  if (!in) return std::unexpected("cannot read " + path);
  std::string line;
  // Every physical line is counted, blank and comment lines included, so the number in an error
  // matches the line in the file.
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const auto fields = fields_of(line);
    if (fields.empty()) continue;
    if (!on_fields(fields)) {
      return std::unexpected(path + ":" + std::to_string(number) + ": unexpected line");
    }
  }
  return {};
}

}  // namespace

std::expected<CaseMappings, std::string> read_case_mappings(const std::string& data_dir) {
  CaseMappings mappings;
  // UnicodeData.txt: field 0 the code point, 12 the simple upper case, 13 the simple lower case.
  auto simple = for_each_line(data_dir + "/UnicodeData.txt", [&](const auto& f) {
    // A UnicodeData.txt line has 15 fields. An empty field 12 or 13 means the code point keeps
    // itself in that case.
    if (f.size() < 15) return false;
    char32_t cp = 0;
    if (!parse_code_point(f[0], cp)) return false;
    char32_t upper = cp;
    char32_t lower = cp;
    if (!f[12].empty() && !parse_code_point(f[12], upper)) return false;
    if (!f[13].empty() && !parse_code_point(f[13], lower)) return false;
    // Only code points that change are stored. A letter with an empty upper field and a lower
    // field of its small form gets lower = that form and upper = itself.
    if (upper != cp || lower != cp) mappings[cp] = {std::u32string(1, lower), std::u32string(1, upper)};
    return true;
  });
  if (!simple) return std::unexpected(simple.error());

  // SpecialCasing.txt: code; lower; title; upper; [conditions;]. Only lines without conditions.
  auto special = for_each_line(data_dir + "/SpecialCasing.txt", [&](const auto& f) {
    if (f.size() < 5) return false;
    // A line with conditions, such as "03A3; 03C2; 03A3; 03A3; Final_Sigma;", splits into six
    // fields, or into five with a non-empty fifth, and is skipped. The title field f[2] is never
    // read.
    const bool conditional = f.size() > 5 || !f[4].empty();
    if (conditional) return true;
    char32_t cp = 0;
    FullMapping full;
    if (!parse_code_point(f[0], cp) || !parse_code_points(f[1], full.lower) ||
        !parse_code_points(f[3], full.upper) || full.lower.empty() || full.upper.empty()) {
      return false;
    }
    // A special casing that maps a code point to itself both ways removes any simple mapping
    // stored for it. This keeps the map limited to code points that change.
    if (full.lower == std::u32string(1, cp) && full.upper == std::u32string(1, cp)) {
      mappings.erase(cp);
    } else {
      mappings[cp] = full;
    }
    return true;
  });
  if (!special) return std::unexpected(special.error());
  return mappings;
}

std::expected<Ranges, std::string> read_derived_property(const std::string& data_dir,
                                                         const std::string& property) {
  Ranges ranges;
  auto read = for_each_line(data_dir + "/DerivedCoreProperties.txt", [&](const auto& f) {
    if (f.size() < 2) return false;
    // Lines that give other properties are accepted but not kept.
    if (f[1] != property) return true;
    const auto dots = f[0].find("..");
    char32_t first = 0;
    char32_t last = 0;
    if (dots == std::string_view::npos) {
      if (!parse_code_point(f[0], first)) return false;
      last = first;
    } else if (!parse_code_point(f[0].substr(0, dots), first) || !parse_code_point(f[0].substr(dots + 2), last) ||
               last < first) {
      return false;
    }
    ranges.emplace_back(first, last);
    return true;
  });
  if (!read) return std::unexpected(read.error());
  // A property name that no line carries, such as a misspelling, shows up here rather than as an
  // empty table.
  if (ranges.empty()) return std::unexpected("no code point has the property " + property);

  // The pairs sort by first, then by last. Ranges that overlap or touch are joined: (0x41, 0x5A)
  // followed by (0x5B, 0x60) becomes (0x41, 0x60).
  std::sort(ranges.begin(), ranges.end());
  Ranges merged;
  for (const auto& r : ranges) {
    if (!merged.empty() && r.first <= merged.back().second + 1) {
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

}  // namespace quenlor::unicode::ucd
