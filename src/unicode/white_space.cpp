/*
 * Classifies code points as Unicode white space and trims such characters from both ends of UTF-8
 * text, walking forward with decode and backward with decode_before.
 */
#include "unicode/white_space.h"

#include "unicode/utf8.h"

namespace quenlor::unicode {

bool is_white_space(char32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // The range U+2000 to U+200A falls to the default branch. not_scalar also lands here and is
      // false, so a bad byte stops trimming.
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Decoded d = decode(text, begin);
    if (!is_white_space(d.cp)) break;
    begin += d.length;
  }
  std::size_t end = text.size();
  // Stopping at begin means text that is all white space comes out empty, and the backward walk
  // never goes back over what the forward walk removed.
  while (end > begin) {
    const Decoded d = decode_before(text, end);
    if (!is_white_space(d.cp)) break;
    end -= d.length;
  }
  return text.substr(begin, end - begin);
}

}  // namespace quenlor::unicode
