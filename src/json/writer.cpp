#include "json/writer.h"

#include "json/byte_scan.h"

#include <array>
#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quenlor::json {

namespace {

// For each byte: 0 when it is written as it is, else the letter of its escape ('u' for \u00xx).
// With escape_extra, 'x' marks the lead bytes that may start a character needing an escape.
constexpr std::array<char, 256> make_escape_table(bool extra) {
  std::array<char, 256> table{};
  for (std::size_t c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  if (extra) {
    table[0x7F] = 'u';
    table[0xC2] = 'x';  // U+0080 to U+009F are C2 80 to C2 9F
    table[0xE2] = 'x';  // U+2028 and U+2029 are E2 80 A8 and E2 80 A9
  }
  return table;
}

constexpr auto plain_table = make_escape_table(false);
constexpr auto extra_table = make_escape_table(true);

// Appends to a std::string through a raw pointer: the string is grown ahead without zero
// filling and trimmed to what was written when the sink goes away.
class Sink {
public:
  explicit Sink(std::string& s) : s_(s), used_(s.size()) {}
  ~Sink() { s_.resize(used_); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // Room for `n` more bytes; write them through the pointer, then `commit` its new end.
  char* reserve(std::size_t n) {
    if (s_.size() - used_ < n) grow(n);
    return s_.data() + used_;
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - s_.data()); }
  // How many bytes the string holds so far.
  std::size_t size() const { return used_; }

  void put(char c) {
    *reserve(1) = c;
    ++used_;
  }
  void put(std::string_view v) {
    std::memcpy(reserve(v.size()), v.data(), v.size());
    used_ += v.size();
  }

private:
  // Grows within the string's capacity when it can, else doubles the capacity, so that many
  // writes appended to one string reallocate only now and then.
  void grow(std::size_t n) {
    const std::size_t needed = used_ + n;
    const std::size_t capacity = s_.capacity();
    const std::size_t target = needed <= capacity ? capacity : std::max(capacity * 2, needed + 256);
    s_.resize_and_overwrite(target, [](char*, std::size_t size) { return size; });
  }

  std::string& s_;
  std::size_t used_;
};

void put_string(Sink& out, std::string_view text, bool escape_extra);
void put_double(Sink& out, double value);

class Writer {
public:
  // `depth`: how many containers enclose what is written (for the indent of pretty text).
  Writer(Sink& out, WriteOptions options, std::size_t depth = 0) : out_(out), options_(options), indent_(depth) {}

  // Leaves out `hole` (a value inside what is written, found by its address): nothing is written
  // for it, and `hole_at()` and `hole_depth()` tell where it would have gone.
  void leave_out(const boost::json::value& hole) { hole_ = &hole; }
  std::size_t hole_at() const { return hole_at_; }  // std::string::npos when it was not met
  std::size_t hole_depth() const { return hole_depth_; }

  void value(const boost::json::value& v) {
    if (&v == hole_) {
      hole_at_ = out_.size();
      hole_depth_ = indent_;
      return;
    }
    switch (v.kind()) {
      case boost::json::kind::null:
        out_.put("null");
        break;
      case boost::json::kind::bool_:
        out_.put(v.get_bool() ? "true" : "false");
        break;
      case boost::json::kind::int64:
        integer(v.get_int64());
        break;
      case boost::json::kind::uint64:
        integer(v.get_uint64());
        break;
      case boost::json::kind::double_:
        put_double(out_, v.get_double());
        break;
      case boost::json::kind::string:
        put_string(out_, v.get_string(), options_.escape_extra);
        break;
      case boost::json::kind::array:
        array(v.get_array());
        break;
      case boost::json::kind::object:
        object(v.get_object());
        break;
    }
  }

  // What comes before an array's element, written at the elements' depth: "[" before the first,
  // "," before the others, and in pretty text a new line.
  void open_element(bool first) {
    out_.put(first ? '[' : ',');
    if (options_.pretty) newline();
  }
  // What ends an array, written at the array's depth: "[]" when it has no elements.
  void close_array(bool empty) {
    if (empty) {
      out_.put("[]");
      return;
    }
    if (options_.pretty) newline();
    out_.put(']');
  }

private:
  template <class Int>
  void integer(Int n) {
    char* p = out_.reserve(24);
    out_.commit(std::to_chars(p, p + 24, n).ptr);
  }

  void newline() {
    const std::size_t width = indent_ * 2;
    char* p = out_.reserve(width + 1);
    *p++ = '\n';
    std::memset(p, ' ', width);
    out_.commit(p + width);
  }

  void array(const boost::json::array& a) {
    ++indent_;
    bool first = true;
    for (const auto& element : a) {
      open_element(first);
      first = false;
      value(element);
    }
    --indent_;
    close_array(a.empty());
  }

  void object(const boost::json::object& o) {
    if (o.empty()) {
      out_.put("{}");
      return;
    }
    out_.put('{');
    ++indent_;
    bool first = true;
    for (const auto& member : o) {
      if (!first) out_.put(',');
      first = false;
      if (options_.pretty) newline();
      put_string(out_, member.key(), options_.escape_extra);
      out_.put(options_.pretty ? std::string_view(": ") : std::string_view(":"));
      value(member.value());
    }
    --indent_;
    if (options_.pretty) newline();
    out_.put('}');
  }

  Sink& out_;
  WriteOptions options_;
  std::size_t indent_;
  const boost::json::value* hole_ = nullptr;
  std::size_t hole_at_ = std::string::npos;  // none until the hole is met
  std::size_t hole_depth_ = 0;
};

char* put_string_at(char* p, std::string_view text, bool escape_extra) {
  const auto& table = escape_extra ? extra_table : plain_table;
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  *p++ = '"';
  std::size_t i = 0;
  while (i < size) {
    // Eight plain bytes at a time while nothing needs a closer look.
    while (i + 8 <= size) {
      std::uint64_t w;
      std::memcpy(&w, in + i, 8);
      if (needs_attention(w, escape_extra)) break;
      std::memcpy(p, &w, 8);
      p += 8;
      i += 8;
    }
    const std::size_t chunk_end = std::min(size, i + 8);
    for (; i < chunk_end; ++i) {
      const unsigned char byte = in[i];
      const char action = table[byte];
      if (action == 0) {
        *p++ = static_cast<char>(byte);
        continue;
      }
      if (action == 'x') {
        // Only some characters behind these lead bytes need an escape.
        unsigned code = 0;
        if (const std::size_t length = extra_escape_length(text, i, code)) {
          p = write_u_escape(p, code);
          i += length - 1;
        } else {
          *p++ = static_cast<char>(byte);
        }
        continue;
      }
      if (action == 'u') {
        p = write_u_escape(p, byte);
      } else {
        *p++ = '\\';
        *p++ = action;
      }
    }
  }
  *p++ = '"';
  return p;
}

void put_string(Sink& out, std::string_view text, bool escape_extra) {
  out.commit(put_string_at(out.reserve(max_string_size(text.size())), text, escape_extra));
}

void put_double(Sink& out, double value) {
  if (!std::isfinite(value)) {
    out.put("null");
    return;
  }
  // The shortest round-trip digits, in scientific form: [-]d[.ddd]e[+-]xx
  char sci[32];
  auto result = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  std::string_view s(sci, static_cast<std::size_t>(result.ptr - sci));

  // At most 17 digits, a sign, "0.", four zeros or an exponent: 32 bytes always suffice.
  char* p = out.reserve(32);
  if (s.front() == '-') {
    *p++ = '-';
    s.remove_prefix(1);
  }
  const std::size_t e_at = s.find('e');
  char digits[24];
  int length = 0;
  for (char c : s.substr(0, e_at)) {
    if (c != '.') digits[length++] = c;
  }
  std::string_view exponent_text = s.substr(e_at + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  auto copy = [&p](const char* from, int n) {
    std::memcpy(p, from, static_cast<std::size_t>(n));
    p += n;
  };
  auto fill = [&p](char c, int n) {
    std::memset(p, c, static_cast<std::size_t>(n));
    p += n;
  };

  // Position of the decimal point relative to the digits, as the shortest-form printers do:
  // plain notation for 1e-5 <= |value| < 1e16, scientific otherwise.
  const int point = exponent + 1;
  const int zeros = point - length;
  if (zeros >= 0 && point <= 16) {
    copy(digits, length);
    fill('0', zeros);
    copy(".0", 2);
  } else if (point > 0 && point <= 16) {
    copy(digits, point);
    *p++ = '.';
    copy(digits + point, length - point);
  } else if (point > -5 && point <= 0) {
    copy("0.", 2);
    fill('0', -point);
    copy(digits, length);
  } else {
    *p++ = digits[0];
    if (length > 1) {
      *p++ = '.';
      copy(digits + 1, length - 1);
    }
    *p++ = 'e';
    p = std::to_chars(p, p + 8, point - 1).ptr;
  }
  out.commit(p);
}

}  // namespace

void write_string(std::string& out, std::string_view text, bool escape_extra) {
  Sink sink(out);
  put_string(sink, text, escape_extra);
}

char* write_string_at(char* out, std::string_view text, bool escape_extra) {
  return put_string_at(out, text, escape_extra);
}

void write_double(std::string& out, double value) {
  Sink sink(out);
  put_double(sink, value);
}

std::string double_text(double value) {
  std::string out;
  write_double(out, value);
  return out;
}

void write(std::string& out, const boost::json::value& value, WriteOptions options) {
  Sink sink(out);
  Writer(sink, options).value(value);
}

TextAround write_around(const boost::json::value& value, const boost::json::value& hole, WriteOptions options) {
  std::string text;
  std::size_t hole_at = std::string::npos;
  std::size_t hole_depth = 0;
  {
    Sink sink(text);
    Writer writer(sink, options);
    writer.leave_out(hole);
    writer.value(value);
    hole_at = writer.hole_at();
    hole_depth = writer.hole_depth();
  }
  if (hole_at == std::string::npos) return {std::move(text), {}, 0};
  return {text.substr(0, hole_at), text.substr(hole_at), hole_depth};
}

void ElementWriter::add(std::string& out, const boost::json::value& element) {
  Sink sink(out);
  Writer writer(sink, options_, depth_ + 1);
  writer.open_element(empty_);
  writer.value(element);
  empty_ = false;
}

void ElementWriter::finish(std::string& out) {
  Sink sink(out);
  Writer(sink, options_, depth_).close_array(empty_);
}

std::string to_text(const boost::json::value& value, WriteOptions options) {
  std::string out;
  write(out, value, options);
  return out;
}

}  // namespace quenlor::json
