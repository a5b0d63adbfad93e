#include "output/text.h"

#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "json/writer.h"
#include "unicode/control.h"
#include "unicode/utf8.h"

namespace quenlor::text {

namespace {

using unicode::decode;
using unicode::Decoded;

constexpr char32_t ESC = 0x1B;
constexpr char32_t BEL = 0x07;
constexpr char32_t CSI = 0x9B;  // the one-character form of ESC [
constexpr char32_t ST = 0x9C;   // string terminator

bool is_bidi_control(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

bool is_line_separator(char32_t c) { return c == 0x2028 || c == 0x2029; }

// Characters that open a string sequence, after ESC or as C1 controls (DCS, SOS, OSC, PM, APC).
bool opens_string_after_esc(char32_t c) { return c == 'P' || c == 'X' || c == ']' || c == '^' || c == '_'; }
bool is_c1_string_opener(char32_t c) { return c == 0x90 || c == 0x98 || c == 0x9D || c == 0x9E || c == 0x9F; }

// Whether the character must be changed or removed.
bool needs_change(char32_t c, bool keep_line_breaks) {
  if (c == unicode::not_scalar) return true;
  if (unicode::is_control(c)) return !(keep_line_breaks && (c == '\t' || c == '\n'));
  return is_line_separator(c) || is_bidi_control(c);
}

// For each ASCII byte: whether it needs a change without / with kept line breaks.
constexpr std::array<bool, 128> make_ascii_table(bool keep_line_breaks) {
  std::array<bool, 128> table{};
  for (std::size_t c = 0; c < 0x20; ++c) table[c] = true;
  table[0x7F] = true;
  if (keep_line_breaks) table['\t'] = table['\n'] = false;
  return table;
}
constexpr auto ascii_plain = make_ascii_table(false);
constexpr auto ascii_keep = make_ascii_table(true);

bool any_change(std::string_view text, bool keep_line_breaks) {
  const auto& ascii = keep_line_breaks ? ascii_keep : ascii_plain;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (ascii[byte]) return true;
      ++i;
      continue;
    }
    const Decoded d = decode(text, i);
    if (needs_change(d.cp, keep_line_breaks)) return true;
    i += d.length;
  }
  return false;
}

// Skipping escape sequences. Each takes the index just past the introducer and returns the
// index just past the sequence (the end of the text when it never ends).
class SequenceSkipper {
public:
  explicit SequenceSkipper(std::string_view text) : text_(text) {}

  // A control sequence: up to and including the first character in "@" to "~".
  std::size_t control(std::size_t i) const {
    while (i < text_.size()) {
      const Decoded d = decode(text_, i);
      i += d.length;
      if (d.cp >= 0x40 && d.cp <= 0x7E) return i;
    }
    return i;
  }

  // A string sequence: up to and including BEL, ST, or ESC "\". An ESC followed by anything
  // else is dropped and the character after it is looked at afresh.
  std::size_t string(std::size_t i) const {
    while (i < text_.size()) {
      const Decoded d = decode(text_, i);
      i += d.length;
      if (d.cp == BEL || d.cp == ST) return i;
      if (d.cp == ESC && i < text_.size() && text_[i] == '\\') return i + 1;
    }
    return i;
  }

  // Whatever follows an ESC.
  std::size_t after_escape(std::size_t i) const {
    if (i >= text_.size()) return i;
    const Decoded d = decode(text_, i);
    i += d.length;
    if (d.cp == '[') return control(i);
    if (opens_string_after_esc(d.cp)) return string(i);
    if (d.cp == '#' || d.cp == '%' || d.cp == '(' || d.cp == ')' || d.cp == '*' || d.cp == '+') {
      return i < text_.size() ? i + decode(text_, i).length : i;
    }
    return i;  // ESC and one character
  }

private:
  std::string_view text_;
};

std::string rewrite(std::string_view text, bool keep_line_breaks) {
  std::string out;
  out.reserve(text.size());
  const SequenceSkipper skip(text);
  std::size_t i = 0;
  while (i < text.size()) {
    const Decoded d = decode(text, i);
    const std::size_t next = i + d.length;
    const char32_t c = d.cp;
    if (c == unicode::not_scalar) {
      unicode::append_utf8(out, U'\uFFFD');
      i = next;
    } else if (c == '\t' || c == '\n') {
      out += keep_line_breaks ? static_cast<char>(c) : ' ';
      i = next;
    } else if (c == '\r') {
      out += ' ';
      i = next;
    } else if (is_line_separator(c)) {
      out += keep_line_breaks ? '\n' : ' ';
      i = next;
    } else if (c == ESC) {
      i = skip.after_escape(next);
    } else if (c == CSI) {
      i = skip.control(next);
    } else if (is_c1_string_opener(c)) {
      i = skip.string(next);
    } else if (unicode::is_control(c) || is_bidi_control(c)) {
      i = next;
    } else {
      out.append(text.substr(i, d.length));
      i = next;
    }
  }
  return out;
}

// Characters that print nothing visible or move the text around: controls, separators other
// than the space, format characters, private use and noncharacters.
bool is_unprintable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD) return true;
  if (c == 0x61C || c == 0x1680 || c == 0x180E || c == 0x3000 || c == 0xFEFF) return true;
  if ((c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F)) return true;
  if ((c >= 0xE000 && c <= 0xF8FF) || (c >= 0xFFF0 && c <= 0xFFFB) || c >= 0xF0000) return true;
  return (c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF);
}

}  // namespace

Sanitized sanitize(std::string_view text, bool keep_line_breaks) {
  if (!any_change(text, keep_line_breaks)) return Sanitized(text);
  return Sanitized(rewrite(text, keep_line_breaks));
}

std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const unicode::Decoded d = unicode::decode(text, i);
    i += d.length;
    if (d.cp == unicode::not_scalar) {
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
          out.append(text.substr(start, i - start));
        }
    }
  }
  out += '"';
  return out;
}

std::string escape_extra(std::string json) {
  unsigned code = 0;
  std::size_t first = 0;
  while (first < json.size() && json::extra_escape_length(json, first, code) == 0) ++first;
  if (first == json.size()) return json;

  std::string out;
  out.reserve(json.size() + 16);
  out.append(json, 0, first);
  for (std::size_t i = first; i < json.size();) {
    const std::size_t length = json::extra_escape_length(json, i, code);
    if (length == 0) {
      out += json[i++];
      continue;
    }
    char escaped[6];
    out.append(escaped, json::write_u_escape(escaped, code));
    i += length;
  }
  return out;
}

std::string pretty(const boost::json::value& value) {
  return json::to_text(value, {.pretty = true, .escape_extra = true});
}

std::string compact(const boost::json::value& value) {
  return json::to_text(value, {.pretty = false, .escape_extra = true});
}

}  // namespace quenlor::text
