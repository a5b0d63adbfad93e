#include "output/utf8.h"

namespace quenlor::text {

Decoded decode(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(at);
  if (lead < 0x80) return {static_cast<char32_t>(lead), 1, true};

  // The length of the character and the range its second byte must fall in, which rules out
  // overlong forms, surrogates and values above U+10FFFF.
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {U'\uFFFD', 1, false};
  }

  for (std::size_t k = 1; k < length; ++k) {
    if (at + k >= text.size()) return {U'\uFFFD', static_cast<std::uint8_t>(k), false};
    const unsigned next = byte(at + k);
    const unsigned lo = k == 1 ? low : 0x80;
    const unsigned hi = k == 1 ? high : 0xBF;
    if (next < lo || next > hi) return {U'\uFFFD', static_cast<std::uint8_t>(k), false};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, static_cast<std::uint8_t>(length), true};
}

}  // namespace quenlor::text
