#pragma once
// A defensive UTF-8 decoder for text that may not be valid: every byte sequence decodes to
// either one character or one invalid unit, so a scan always moves forward.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quenlor::text {

struct Decoded {
  char32_t code;        // the character; U+FFFD when the unit is invalid
  std::uint8_t length;  // bytes taken, 1 to 4
  bool valid;
};

// Decodes the character that starts at text[at] (at < text.size()). An ill-formed sequence (a
// stray continuation byte, a lead byte that no character starts with, an overlong form, a
// surrogate, a value above U+10FFFF, or a sequence cut short) is one invalid unit: its longest
// start that could still have become a character, or the single byte.
Decoded decode(std::string_view text, std::size_t at);

}  // namespace quenlor::text
