#pragma once
// Walking UTF-8 text one Unicode scalar value at a time.
//
// Bytes that are not well-formed UTF-8 (a stray continuation byte, an overlong form, an encoded
// surrogate, a sequence cut short) are taken one byte at a time as `not_scalar`, so that code
// built on these helpers passes such bytes through unchanged instead of losing them.

#include <cstddef>
#include <string>
#include <string_view>

namespace quenlor::unicode {

inline constexpr char32_t not_scalar = 0xFFFFFFFF;

struct Decoded {
  char32_t cp;         // the scalar value, or `not_scalar` for one byte that is not UTF-8
  std::size_t length;  // bytes taken, 1 to 4
};

// The scalar value that starts at `pos` (pos < text.size()). Inline and free of any table, so
// that lower layers (the JSON tokenizer's check of its strings) share this one definition of
// well-formed UTF-8.
inline Decoded decode(std::string_view text, std::size_t pos) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const std::size_t left = text.size() - pos;
  const unsigned char lead = s[0];
  if (lead < 0x80) return {lead, 1};

  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return {not_scalar, 1};
  }
  if (left < length) return {not_scalar, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80) return {not_scalar, 1};  // not a continuation byte
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {not_scalar, 1};
  return {cp, length};
}

// The scalar value that ends right before `end` (0 < end <= text.size()).
Decoded decode_before(std::string_view text, std::size_t end);

// Writes the UTF-8 form of a scalar value into `out` and returns its length, 1 to 4. Inline and
// free of any table, so that lower layers (the JSON tokenizer) can share it.
inline std::size_t encode_utf8(char32_t cp, char (&out)[4]) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// Appends the UTF-8 form of a scalar value.
inline void append_utf8(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, encode_utf8(cp, bytes));
}

// Whether all of `text` is well-formed UTF-8.
bool is_utf8(std::string_view text);

// `bytes` as UTF-8 text: every byte that is not part of a well-formed character becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The number of scalar values in `text` (a byte that is not UTF-8 counts as one).
std::size_t scalar_count(std::string_view text);

// The longest prefix of `text` that holds at most `count` scalar values.
std::string_view first_scalars(std::string_view text, std::size_t count);

}  // namespace quenlor::unicode
