// Fuzzes the terminal filter and the extra JSON escapes on arbitrary bytes:
//   - sanitized text is valid UTF-8 and holds nothing that the filter removes or replaces;
//   - sanitizing it again changes nothing, and text that needed no change comes back itself;
//   - extra-escaped text holds none of the characters it escapes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "output/text.h"
#include "unicode/utf8.h"

using namespace quenlor;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool allowed_after_sanitize(char32_t c, bool keep_line_breaks) {
  if (c == unicode::not_scalar) return false;
  if (c < 0x20) return keep_line_breaks && (c == '\t' || c == '\n');
  if (c >= 0x7F && c <= 0x9F) return false;
  if (c == 0x2028 || c == 0x2029) return false;
  if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return false;
  return c != 0x200E && c != 0x200F && c != 0x061C;
}

void check_sanitize(std::string_view input, bool keep_line_breaks) {
  const text::Sanitized once = text::sanitize(input, keep_line_breaks);
  const std::string_view out = once.view();
  for (std::size_t i = 0; i < out.size();) {
    const auto d = unicode::decode(out, i);
    check(allowed_after_sanitize(d.cp, keep_line_breaks));
    i += d.length;
  }
  if (once.borrowed()) check(out.data() == input.data() && out.size() == input.size());
  const text::Sanitized twice = text::sanitize(out, keep_line_breaks);
  check(twice.borrowed());
}

void check_escape_extra(std::string_view input) {
  const std::string out = text::escape_extra(std::string(input));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    const auto next = i + 1 < out.size() ? static_cast<unsigned char>(out[i + 1]) : 0u;
    const auto third = i + 2 < out.size() ? static_cast<unsigned char>(out[i + 2]) : 0u;
    check(b != 0x7F);
    check(!(b == 0xC2 && next >= 0x80 && next <= 0x9F));
    check(!(b == 0xE2 && next == 0x80 && (third == 0xA8 || third == 0xA9)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_sanitize(input, false);
  check_sanitize(input, true);
  check_escape_extra(input);
  return 0;
}
