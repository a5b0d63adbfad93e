#include "json/tokenizer.h"

#include "json/byte_scan.h"
#include "json/number.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "base/number_text.h"
#include "unicode/utf8.h"

namespace quenlor::json {

namespace {

using base::is_digit;

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(base::ScratchBuffer& out, std::uint32_t cp) {
  char bytes[4];
  const std::size_t length = unicode::encode_utf8(cp, bytes);
  out.append(std::string_view(bytes, length));
}

// Length of the well-formed UTF-8 sequence starting at text[i], or 0 when it is not one
// (overlong forms, surrogates and code points above U+10FFFF are refused).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
  const unicode::Decoded d = unicode::decode(text, i);
  return d.cp == unicode::not_scalar ? 0 : d.length;
}

}  // namespace

Position position_at(std::string_view text, std::size_t offset) {
  if (text.empty()) return {1, 0};
  if (offset >= text.size()) offset = text.size() - 1;
  Position p;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++p.line;
      line_start = i + 1;
    }
  }
  p.column = offset - line_start + 1;
  return p;
}

Tokenizer::Tokenizer(std::string_view text, std::size_t max_depth) : text_(text), max_depth_(max_depth) {}

std::string Tokenizer::error_text() const {
  Position p = error_position();
  return error_message_ + " at line " + std::to_string(p.line) + " column " + std::to_string(p.column);
}

Token Tokenizer::peek() {
  if (!has_peeked_) {
    peeked_ = produce();
    has_peeked_ = true;
  }
  return peeked_;
}

void Tokenizer::fail(std::string message, bool at_token_start) {
  if (failed_) return;
  failed_ = true;
  error_message_ = std::move(message);
  if (at_token_start) {
    error_offset_ = token_begin_;
  } else {
    error_offset_ = token_end_ > 0 ? token_end_ - 1 : 0;
  }
}

// Out of line and cold: the scans stay small and keep few registers to save.
[[gnu::noinline, gnu::cold]] Token Tokenizer::syntax_error(const char* message, std::size_t offset) {
  failed_ = true;
  error_message_ = message;
  error_offset_ = offset;
  return Token::error;
}

inline void Tokenizer::skip_white_space() {
  // Compact text has none: one look at the next byte settles it.
  if (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > ' ') return;
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return;
    ++pos_;
  }
}

Token Tokenizer::produce() {
  if (failed_) return Token::error;
  switch (expect_) {
    case Expect::value:  // after a key, or the top-level value: a value either way
      return next_after_key();
    case Expect::first_value_or_end:
      return next_after_begin_array();
    case Expect::first_key_or_end:
      return next_after_begin_object();
    case Expect::comma_or_end:
      return next_after_value();
    case Expect::done:
      break;
  }
  skip_white_space();
  token_begin_ = token_end_ = pos_;
  return Token::end;
}

Token Tokenizer::next_after_key() {
  skip_white_space();
  return value_token();
}

Token Tokenizer::next_after_begin_array() {
  skip_white_space();
  if (pos_ >= text_.size()) return syntax_error("EOF while parsing a list", pos_);
  if (text_[pos_] == ']') return close_container();
  return value_token();
}

Token Tokenizer::next_after_begin_object() {
  skip_white_space();
  if (pos_ >= text_.size()) return syntax_error("EOF while parsing an object", pos_);
  if (text_[pos_] == '}') return close_container();
  return scan_string(Token::key);
}

Token Tokenizer::next_after_value() {
  skip_white_space();
  const bool in_array = stack_.back() == Frame::array;
  if (pos_ >= text_.size()) {
    return syntax_error(in_array ? "EOF while parsing a list" : "EOF while parsing an object", pos_);
  }
  const char c = text_[pos_];
  if (c == ',') {
    ++pos_;
    skip_white_space();
    if (pos_ < text_.size() && text_[pos_] == (in_array ? ']' : '}')) {
      return syntax_error("trailing comma", pos_);
    }
    return in_array ? value_token() : scan_string(Token::key);
  }
  if (c == (in_array ? ']' : '}')) return close_container();
  return syntax_error(in_array ? "expected `,` or `]`" : "expected `,` or `}`", pos_);
}

// The closing bracket or brace of the innermost container, at pos_.
Token Tokenizer::close_container() {
  const Token closing = stack_.back() == Frame::array ? Token::end_array : Token::end_object;
  stack_.pop_back();
  token_begin_ = pos_;
  token_end_ = ++pos_;
  expect_ = stack_.empty() ? Expect::done : Expect::comma_or_end;
  return closing;
}

Token Tokenizer::value_token() {
  if (pos_ >= text_.size()) return syntax_error("EOF while parsing a value", pos_);
  const char c = text_[pos_];
  switch (c) {
    case '{':
    case '[':
      if (stack_.size() >= max_depth_) return syntax_error("recursion limit exceeded", pos_);
      stack_.push_back(c == '{' ? Frame::object : Frame::array);
      token_begin_ = pos_;
      token_end_ = ++pos_;
      expect_ = c == '{' ? Expect::first_key_or_end : Expect::first_value_or_end;
      return c == '{' ? Token::begin_object : Token::begin_array;
    case '"':
      return scan_string(Token::string);
    case 't':
      return scan_literal("true", Token::true_value);
    case 'f':
      return scan_literal("false", Token::false_value);
    case 'n':
      return scan_literal("null", Token::null);
    default:
      if (c == '-' || is_digit(c)) return scan_number();
      return syntax_error("expected value", pos_);
  }
}

Token Tokenizer::after_value(Token t) {
  expect_ = stack_.empty() ? Expect::done : Expect::comma_or_end;
  return t;
}

Token Tokenizer::scan_literal(std::string_view word, Token kind) {
  token_begin_ = pos_;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (pos_ + k >= text_.size()) return syntax_error("EOF while parsing a value", pos_ + k);
    if (text_[pos_ + k] != word[k]) return syntax_error("expected ident", pos_ + k);
  }
  pos_ += word.size();
  token_end_ = pos_;
  return after_value(kind);
}

Token Tokenizer::scan_string(Token kind) {
  if (pos_ >= text_.size()) return syntax_error("EOF while parsing an object", pos_);
  if (text_[pos_] != '"') return syntax_error("key must be a string", pos_);
  token_begin_ = pos_;
  const std::size_t start = pos_ + 1;
  // Most strings (every usual key among them) are plain ASCII text up to their closing quote;
  // the rest take the longer road, which needs more registers than this one.
  const std::size_t stop = plain_run_end(text_, start);
  if (stop < text_.size() && text_[stop] == '"') [[likely]] {
    return string_end(kind, span_of(start, stop), stop);
  }
  return scan_string_rest(kind, start, stop);
}

// The string from `start` holds more than plain ASCII text; `i` is the first byte that is not.
[[gnu::noinline]] Token Tokenizer::scan_string_rest(Token kind, std::size_t start, std::size_t i) {
  bool escaped = false;           // once an escape is met, the decoded text is built in scratch_
  std::size_t run_start = start;  // the plain text not yet copied to scratch_
  while (true) {
    if (i >= text_.size()) return syntax_error("EOF while parsing a string", i);
    const auto b = static_cast<unsigned char>(text_[i]);
    if (b == '"') break;
    if (b < 0x20) {
      return syntax_error("control character (\\u0000-\\u001F) found while parsing a string", i);
    }
    if (b >= 0x80) {
      const std::size_t n = utf8_sequence_length(text_, i);
      if (n == 0) return syntax_error("invalid UTF-8 in string", i);
      i += n;
    } else {
      // A backslash: from here on the string is decoded into scratch_, a plain run at a time.
      if (!escaped) {
        escaped = true;
        scratch_.clear();
      }
      scratch_.append(span_of(run_start, i));
      if (!decode_escape(i)) return Token::error;
      run_start = i;
    }
    i = plain_run_end(text_, i);
  }
  if (escaped) scratch_.append(span_of(run_start, i));
  return string_end(kind, escaped ? scratch_.view() : span_of(start, i), i);
}

// The string `text` ended at the quote at `close`; a key goes on to its colon.
inline Token Tokenizer::string_end(Token kind, std::string_view text, std::size_t close) {
  string_ = text;
  pos_ = close + 1;
  token_end_ = pos_;
  if (kind == Token::key) {
    skip_white_space();
    if (pos_ >= text_.size()) return syntax_error("EOF while parsing an object", pos_);
    if (text_[pos_] != ':') return syntax_error("expected `:`", pos_);
    ++pos_;
    expect_ = Expect::value;
    return Token::key;
  }
  return after_value(kind);
}

// Decodes the escape at text_[i] (a backslash) into scratch_ and moves i past it.
bool Tokenizer::decode_escape(std::size_t& i) {
  auto read_hex4 = [&](std::size_t at, std::uint32_t& out) {
    if (at + 4 > text_.size()) {
      syntax_error("EOF while parsing a string", text_.size());
      return false;
    }
    out = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int h = hex_value(text_[at + k]);
      if (h < 0) {
        syntax_error("invalid escape", at + k);
        return false;
      }
      out = out * 16 + static_cast<std::uint32_t>(h);
    }
    return true;
  };

  if (i + 1 >= text_.size()) {
    syntax_error("EOF while parsing a string", text_.size());
    return false;
  }
  const char e = text_[i + 1];
  switch (e) {
    case '"':
      scratch_.push_back('"');
      break;
    case '\\':
      scratch_.push_back('\\');
      break;
    case '/':
      scratch_.push_back('/');
      break;
    case 'b':
      scratch_.push_back('\b');
      break;
    case 'f':
      scratch_.push_back('\f');
      break;
    case 'n':
      scratch_.push_back('\n');
      break;
    case 'r':
      scratch_.push_back('\r');
      break;
    case 't':
      scratch_.push_back('\t');
      break;
    case 'u': {
      std::uint32_t unit = 0;
      if (!read_hex4(i + 2, unit)) return false;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        syntax_error("lone trailing surrogate in hex escape", i + 5);
        return false;
      }
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        const std::size_t low_at = i + 6;
        if (low_at + 1 >= text_.size() || text_[low_at] != '\\' || text_[low_at + 1] != 'u') {
          syntax_error("lone leading surrogate in hex escape", i + 5);
          return false;
        }
        std::uint32_t low = 0;
        if (!read_hex4(low_at + 2, low)) return false;
        if (low < 0xDC00 || low > 0xDFFF) {
          syntax_error("lone leading surrogate in hex escape", low_at + 5);
          return false;
        }
        append_utf8(scratch_, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 12;
        return true;
      }
      append_utf8(scratch_, unit);
      i += 6;
      return true;
    }
    default:
      syntax_error("invalid escape", i + 1);
      return false;
  }
  i += 2;
  return true;
}

Token Tokenizer::scan_number() {
  const std::size_t start = pos_;
  std::size_t i = pos_;
  const bool negative = text_[i] == '-';
  if (negative) ++i;
  if (i >= text_.size()) return syntax_error("EOF while parsing a value", i);

  // The digits at i go on into the mantissa; the answer is how many there were.
  std::uint64_t mantissa = 0;
  bool overflow = false;
  auto take_digits = [&] {
    const std::size_t first = i;
    for (; i < text_.size() && is_digit(text_[i]); ++i) {
      const auto d = static_cast<std::uint64_t>(text_[i] - '0');
      if (mantissa > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
      mantissa = mantissa * 10 + d;
    }
    return static_cast<long>(i - first);
  };
  if (text_[i] == '0') {
    ++i;
    if (i < text_.size() && is_digit(text_[i])) return syntax_error("invalid number", i);
  } else if (is_digit(text_[i])) {
    take_digits();
  } else {
    return syntax_error("invalid number", i);
  }

  // The digits after the point go on into the mantissa, and the exponent is read, for the exact
  // case below.
  bool is_float = false;
  long fraction_digits = 0;
  if (i < text_.size() && text_[i] == '.') {
    ++i;
    if (i >= text_.size() || !is_digit(text_[i])) return syntax_error("invalid number", i);
    fraction_digits = take_digits();
    is_float = true;
  }
  long exponent = 0;
  if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) exponent_negative = text_[i++] == '-';
    if (i >= text_.size() || !is_digit(text_[i])) return syntax_error("invalid number", i);
    while (i < text_.size() && is_digit(text_[i])) {
      if (exponent < 100000) exponent = exponent * 10 + (text_[i] - '0');
      ++i;
    }
    if (exponent_negative) exponent = -exponent;
    is_float = true;
  }

  token_begin_ = start;
  token_end_ = pos_ = i;

  if (!is_float && !overflow) {
    if (!negative) {
      uint_ = mantissa;
      return after_value(Token::uint64);
    }
    constexpr std::uint64_t min_magnitude = std::uint64_t{1} << 63;
    if (mantissa != 0 && mantissa <= min_magnitude) {
      int_ = mantissa == min_magnitude ? std::numeric_limits<std::int64_t>::min()
                                       : -static_cast<std::int64_t>(mantissa);
      return after_value(Token::int64);
    }
    // "-0" keeps its sign as a floating-point zero; larger magnitudes fall through.
  }

  // A mantissa of at most 2^53 and a power of ten of at most 10^22 are both exact doubles, so one
  // multiplication or division rounds the decimal value correctly; anything else goes the long way.
  static constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr long max_exact_power = 22;
  const long power = exponent - fraction_digits;
  if (!overflow && mantissa <= (std::uint64_t{1} << 53) && power >= -max_exact_power && power <= max_exact_power) {
    double value = static_cast<double>(mantissa);
    value = power < 0 ? value / powers_of_ten[-power] : value * powers_of_ten[power];
    double_ = negative ? -value : value;
    return after_value(Token::float64);
  }

  const auto value = decimal_to_double(span_of(start, i));
  if (!value) return syntax_error("invalid number", start);
  if (std::isinf(*value)) return syntax_error("number out of range", i - 1);
  double_ = *value;  // too small to represent: a zero of its sign
  return after_value(Token::float64);
}

bool Tokenizer::skip_value() {
  raw_value();
  return !failed_;
}

std::string_view Tokenizer::raw_value() {
  const Token first = next();
  if (first == Token::error) return {};
  const std::size_t begin = token_begin_;
  if (first == Token::begin_object || first == Token::begin_array) {
    const std::size_t outer = depth() - 1;
    while (true) {
      const Token t = next();
      if (t == Token::error) return {};
      if ((t == Token::end_object || t == Token::end_array) && depth() == outer) break;
    }
  } else if (first == Token::end || first == Token::end_object || first == Token::end_array ||
             first == Token::key) {
    fail("expected value");
    return {};
  }
  return text_.substr(begin, token_end_ - begin);
}

bool Tokenizer::finish() {
  if (failed_) return false;
  if (expect_ != Expect::done) return syntax_error("EOF while parsing a value", pos_), false;
  skip_white_space();
  if (pos_ != text_.size()) return syntax_error("trailing characters", pos_), false;
  return true;
}

}  // namespace quenlor::json
