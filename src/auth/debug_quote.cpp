/*
 * Quotes a text for an error message by decoding it one UTF-8 character at a time and writing each
 * character either as its own bytes or as an escape.
 */
#include "auth/debug_quote.h"

#include <fmt/format.h>

#include "unicode/utf8.h"

namespace quenlor::login {
namespace {

// Characters that print nothing visible or move the text around: controls, separators other
// than the space, format characters, private use and noncharacters.
bool is_unprintable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD) return true;
  if (c == 0x61C || c == 0x1680 || c == 0x180E || c == 0x3000 || c == 0xFEFF) return true;
  if ((c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F))
    return true;
  if ((c >= 0xE000 && c <= 0xF8FF) || (c >= 0xFFF0 && c <= 0xFFFB) || c >= 0xF0000) return true;
  // The mask matches a code point whose low 16 bits are FFFE or FFFF, the two noncharacters at the
  // end of every plane.
  return (c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF);
}

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const unicode::Decoded d = unicode::decode(text, i);
    i += d.length;
    if (d.cp == unicode::not_scalar) {
      // Only the first byte of an undecodable sequence is shown, as two lower-case hex digits; i
      // has already moved on by d.length.
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[start]));
      continue;
    }
    switch (d.cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (is_unprintable(d.cp)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(d.cp));
        } else {
          // A printable character is copied as its original bytes, from start up to the new i.
          out.append(text.substr(start, i - start));
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace quenlor::login
