#pragma once
// Reads the parts of the Unicode Character Database that case mapping needs, from the plain
// text files of the database (UnicodeData.txt, SpecialCasing.txt, DerivedCoreProperties.txt).
// The table generator uses it at build time, and the tests use it to check the generated tables
// against the files they came from.

#include <expected>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quenlor::unicode::ucd {

// The full, context-free case mappings of one code point: what it becomes in lower and in upper
// case, one to three code points each.
struct FullMapping {
  std::u32string lower;
  std::u32string upper;
};

// Every code point whose full lower- or upper-case mapping is not the code point itself: the
// simple mappings of UnicodeData.txt overlaid with the unconditional mappings of
// SpecialCasing.txt. Conditional mappings (the final sigma, the language-specific ones) are left
// out: the final sigma is applied by the case-mapping code from context, and nothing here
// depends on a language.
using CaseMappings = std::map<char32_t, FullMapping>;

// Inclusive code point ranges, sorted and merged.
using Ranges = std::vector<std::pair<char32_t, char32_t>>;

std::expected<CaseMappings, std::string> read_case_mappings(const std::string& data_dir);

// The ranges of a binary property of DerivedCoreProperties.txt, such as "Cased".
std::expected<Ranges, std::string> read_derived_property(const std::string& data_dir, const std::string& property);

}  // namespace quenlor::unicode::ucd
