#pragma once
// The control characters: C0 (U+0000 to U+001F), DELETE (U+007F) and C1 (U+0080 to U+009F).

namespace quenlor::unicode {

constexpr bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace quenlor::unicode
