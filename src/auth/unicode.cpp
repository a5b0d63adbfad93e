#include "auth/unicode.h"

#include "output/utf8.h"

namespace quenlor::unicode {

namespace {

// The length of the white space character that starts at text[at], or 0.
std::size_t white_space_at(std::string_view text, std::size_t at) {
  const auto d = text::decode(text, at);
  return d.valid && is_white_space(d.code) ? d.length : 0;
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = white_space_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  // From the end: every white space character is one to three bytes long and its last byte can
  // only end a character, so trying each length from the back is unambiguous.
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t length = 0;
    for (std::size_t n = 1; n <= 3 && n <= end - begin; ++n) {
      if (white_space_at(text, end - n) == n) {
        length = n;
        break;
      }
    }
    if (length == 0) break;
    end -= length;
  }
  return text.substr(begin, end - begin);
}

}  // namespace quenlor::unicode
