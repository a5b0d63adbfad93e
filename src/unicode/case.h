#pragma once
// Case mapping of UTF-8 text with the full Unicode mappings, the same everywhere: no locale or
// language plays a part.
//
// Lower case applies the final-sigma rule: a capital sigma becomes the final form U+03C2 when a
// cased letter comes before it (case-ignorable characters such as apostrophes and combining marks
// between them do not count) and none comes after it; elsewhere it becomes U+03C3. A character
// may become more than one: U+0130 lower-cases to "i" followed by U+0307, and U+00DF upper-cases
// to "SS". Bytes that are not UTF-8 are copied unchanged.

#include <string>
#include <string_view>

namespace quenlor::unicode {

std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// Append the mapped text to `out` (for callers that reuse one buffer).
void append_lower(std::string& out, std::string_view text);
void append_upper(std::string& out, std::string_view text);

// The properties that the final-sigma rule reads (Unicode Cased and Case_Ignorable).
bool is_cased(char32_t cp);
bool is_case_ignorable(char32_t cp);

}  // namespace quenlor::unicode
