/*
 * Percent-encodes one path segment byte by byte; only the unreserved characters pass through
 * unchanged.
 */
#include "ops/path_encoding.h"

#include "base/number_text.h"

namespace quenlor::ops {

namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || base::is_digit(c) || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

void append_path_segment_encoded(std::string& out, std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      // High nibble first: a slash, byte 0x2F, becomes %2F, and each byte of a multi-byte UTF-8
      // character is encoded on its own.
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    }
  }
}

}  // namespace quenlor::ops
