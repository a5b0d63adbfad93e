#include "unicode/utf8.h"

namespace quenlor::unicode {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

Decoded decode_before(std::string_view text, std::size_t end) {
  // Step back over at most three continuation bytes to a possible lead byte; the sequence that
  // starts there must end exactly at `end`, else the last byte stands alone.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) {
    --start;
  }
  const Decoded d = decode(text, start);
  if (d.cp != not_scalar && start + d.length == end) return d;
  return {not_scalar, 1};
}

bool is_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode(text, pos);
    if (d.cp == not_scalar) return false;
    pos += d.length;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Decoded d = decode(bytes, i);
    if (d.cp == not_scalar) {
      append_utf8(out, U'\uFFFD');
    } else {
      out.append(bytes.substr(i, d.length));
    }
    i += d.length;
  }
  return out;
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += decode(text, pos).length) ++count;
  return count;
}

std::string_view first_scalars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (; pos < text.size() && count > 0; --count) pos += decode(text, pos).length;
  return text.substr(0, pos);
}

}  // namespace quenlor::unicode
