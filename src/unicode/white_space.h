#pragma once
// White space as the Unicode White_Space property defines it: TAB, LF, VT, FF, CR, the blank,
// U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.

#include <string_view>

namespace quenlor::unicode {

bool is_white_space(char32_t cp);

// `text` without the white space at both ends.
std::string_view trim(std::string_view text);

}  // namespace quenlor::unicode
