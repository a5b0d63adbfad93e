#pragma once
// The JSON writer: compact and pretty text from a document tree, with object keys in insertion
// order, minimal string escaping and the shortest round-trip form of doubles.

#include <cstddef>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

namespace quenlor::json {

struct WriteOptions {
  bool pretty = false;        // two-space indent, ": " after keys, "{}" and "[]" when empty
  bool escape_extra = false;  // also escape U+007F to U+009F, U+2028 and U+2029
};

// Appends the JSON text of `value` to `out`.
void write(std::string& out, const boost::json::value& value, WriteOptions options = {});
std::string to_text(const boost::json::value& value, WriteOptions options = {});

// The text of `value` in two parts around one array inside it, `hole` (found by its address),
// whose elements are then written one at a time with an ElementWriter: `before`, the elements,
// then `after` make the text that `write` gives for `value` holding those elements, in a form that
// can be written out piece by piece. Where `hole` is not inside `value`, `before` is the whole text.
struct TextAround {
  std::string before;
  std::string after;
  std::size_t depth = 0;  // how many containers enclose the hole
};
TextAround write_around(const boost::json::value& value, const boost::json::value& hole,
                        WriteOptions options = {});

// Writes an array one element at a time, each appended as `write` writes it inside the array at
// `depth` (the number of containers around the array): "[" and the first element, "," and the
// next ones, and in pretty text the same new lines and indents.
class ElementWriter {
public:
  ElementWriter(WriteOptions options, std::size_t depth) : options_(options), depth_(depth) {}
  void add(std::string& out, const boost::json::value& element);
  // Appends what ends the array ("]", or "[]" when no element was added).
  void finish(std::string& out);

private:
  WriteOptions options_;
  std::size_t depth_;
  bool empty_ = true;
};

// Appends `text` as a quoted JSON string. Escapes `"`, `\` and U+0000 to U+001F (`\b \t \n \f
// \r`, else lower-case `\u00xx`), and with `escape_extra` also U+007F to U+009F, U+2028 and U+2029.
void write_string(std::string& out, std::string_view text, bool escape_extra = false);

// The most bytes `write_string` appends for a text of `size` bytes: every byte a six-byte \u
// escape, and the two quotes.
constexpr std::size_t max_string_size(std::size_t size) { return size * 6 + 2; }

// Writes `text` as `write_string` does, at `out`, which must have room for
// `max_string_size(text.size())` bytes; returns the end of what was written. For buffers that are
// not a std::string, such as a secret's wiping buffer.
char* write_string_at(char* out, std::string_view text, bool escape_extra = false);

// The extra escapes, one character at a time: when the UTF-8 character at `text[i]` is one of
// U+007F to U+009F, U+2028 and U+2029, its length in bytes (its code point in `code`), else 0.
// Safe at any byte: none of these characters starts with a byte that continues another one.
inline std::size_t extra_escape_length(std::string_view text, std::size_t i, unsigned& code) {
  const auto at = [&](std::size_t k) -> unsigned {
    return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
  };
  const unsigned b0 = at(i);
  if (b0 == 0x7F) return code = 0x7F, 1;
  if (b0 == 0xC2 && at(i + 1) >= 0x80 && at(i + 1) <= 0x9F) return code = at(i + 1), 2;
  if (b0 == 0xE2 && at(i + 1) == 0x80 && (at(i + 2) == 0xA8 || at(i + 2) == 0xA9)) {
    return code = at(i + 2) == 0xA8 ? 0x2028 : 0x2029, 3;
  }
  return 0;
}

// Writes "\u" and four lower-case hex digits of `code` at `out`; returns the end (6 bytes on).
inline char* write_u_escape(char* out, unsigned code) {
  static constexpr char hex[] = "0123456789abcdef";
  *out++ = '\\';
  *out++ = 'u';
  *out++ = hex[(code >> 12) & 0xF];
  *out++ = hex[(code >> 8) & 0xF];
  *out++ = hex[(code >> 4) & 0xF];
  *out++ = hex[code & 0xF];
  return out;
}

// Appends the shortest text that reads back as `value`, always with a fraction or an exponent
// ("1.0", "0.1", "-0.0", "1e300", "1.5e-7"). A value that is not finite is written as null.
void write_double(std::string& out, double value);
std::string double_text(double value);

}  // namespace quenlor::json
