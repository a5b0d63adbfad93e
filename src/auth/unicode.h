#pragma once
// The Unicode rules that sign-in texts need beyond decoding: the White_Space property and
// control characters.

#include <string_view>

namespace quenlor::unicode {

// Unicode White_Space: tab, line feed, vertical tab, form feed, carriage return, space, U+0085,
// U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);

// U+0000 to U+001F and U+007F to U+009F.
bool is_control(char32_t c);

// `text` without white space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace quenlor::unicode
