#pragma once
// A pull tokenizer for JSON text.
//
// It hands out one token at a time, checks the grammar as it goes (commas, colons, nesting),
// decodes strings fully and classifies numbers the way the readers need them. Every token knows
// its byte span in the text, so errors can name a line and column, and a whole value can be
// skipped or handed back as its exact text.
//
// The tokenizer reports failure through its own state instead of a result type: once a syntax
// error is met, `next()` keeps returning `Token::error` and `error()` describes it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/container/small_vector.hpp>

#include "base/scratch_buffer.h"

namespace quenlor::json {

inline constexpr std::size_t default_max_depth = 128;

enum class Token : std::uint8_t {
  begin_object,
  end_object,
  begin_array,
  end_array,
  key,      // an object member's name; `string()` holds it decoded
  string,   // a string value; `string()` holds it decoded
  uint64,   // a whole number that fits unsigned 64 bits
  int64,    // a negative whole number that fits signed 64 bits
  float64,  // any other number, correctly rounded
  true_value,
  false_value,
  null,
  end,  // the top-level value is complete
  error,
};

// A one-based line and column. The column counts bytes within the line.
struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// Line and column of the byte at `offset` of `text` (an offset at or past the end names the last
// byte; an empty text gives line 1, column 0).
Position position_at(std::string_view text, std::size_t offset);

class Tokenizer {
public:
  explicit Tokenizer(std::string_view text, std::size_t max_depth = default_max_depth);

  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;

  // Advances to the next token and returns its kind.
  Token next() {
    if (has_peeked_) {
      has_peeked_ = false;
      return peeked_;
    }
    return produce();
  }
  // The kind of the next token, without consuming it.
  Token peek();

  // next() for a caller that follows the grammar itself: each gives exactly what next() would
  // after the token it names, without first looking up where in the grammar the text is. Only
  // while no token is peeked and none has failed; `next_after_value` only inside a container.
  Token next_after_key();
  Token next_after_begin_array();
  Token next_after_begin_object();
  Token next_after_value();

  // The current token's values. `string()` stays valid until the next call of `next()`/`peek()`.
  std::string_view string() const { return string_; }
  std::uint64_t uint_value() const { return uint_; }
  std::int64_t int_value() const { return int_; }
  double double_value() const { return double_; }

  // Consumes the next value whole (a scalar, or a container with everything inside it).
  // Returns false on a syntax error.
  bool skip_value();
  // Consumes the next value whole and returns its exact text; empty on a syntax error.
  std::string_view raw_value();

  // Checks that only white space follows the top-level value ("trailing characters" otherwise).
  bool finish();

  // Ends tokenizing with an error of the caller's (a reader's semantic error) at the last byte
  // of the current token, or at its first byte when `at_token_start`. Later calls of `next()`
  // return `Token::error`.
  void fail(std::string message, bool at_token_start = false);

  bool failed() const { return failed_; }
  const std::string& error() const { return error_message_; }
  // Where the error was met: the offending byte for syntax errors, the last byte consumed for
  // errors reported through `fail`.
  Position error_position() const { return position_at(text_, error_offset_); }
  // The error message followed by " at line L column C".
  std::string error_text() const;

  // The byte span of the current token in the text: [token_begin(), token_end()).
  std::size_t token_begin() const { return token_begin_; }
  std::size_t token_end() const { return token_end_; }

  // Current nesting depth (number of open containers).
  std::size_t depth() const { return stack_.size(); }
  std::string_view text() const { return text_; }

private:
  enum class Frame : std::uint8_t { array, object };
  enum class Expect : std::uint8_t {
    value,               // a value (top level, or after a colon or an array comma)
    first_value_or_end,  // just after '['
    comma_or_end,        // after a value inside a container
    first_key_or_end,    // just after '{'
    done,                // the top-level value is complete
  };

  Token produce();
  Token close_container();
  Token value_token();
  Token after_value(Token t);
  Token syntax_error(const char* message, std::size_t offset);
  Token scan_string(Token kind);
  Token scan_string_rest(Token kind, std::size_t start, std::size_t i);
  Token string_end(Token kind, std::string_view text, std::size_t close);
  Token scan_number();
  Token scan_literal(std::string_view word, Token kind);
  bool decode_escape(std::size_t& i);
  void skip_white_space();
  // The text's bytes [begin, end), both within the text: no bounds check.
  std::string_view span_of(std::size_t begin, std::size_t end) const {
    return {text_.data() + begin, end - begin};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t max_depth_;
  boost::container::small_vector<Frame, 32> stack_;  // in place for the usual depths: no allocation
  Expect expect_ = Expect::value;

  bool has_peeked_ = false;
  Token peeked_ = Token::end;

  std::size_t token_begin_ = 0;
  std::size_t token_end_ = 0;
  std::string_view string_;
  std::uint64_t uint_ = 0;
  std::int64_t int_ = 0;
  double double_ = 0;
  base::ScratchBuffer scratch_;

  bool failed_ = false;
  std::string error_message_;
  std::size_t error_offset_ = 0;
};

}  // namespace quenlor::json
