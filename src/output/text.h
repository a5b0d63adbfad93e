#pragma once
// Text safety: what reaches a terminal loses its control characters, escape sequences and
// bidirectional controls (`sanitize`); a text quoted inside a message shows them escaped instead
// (`debug_quote`); what is written as JSON is escaped too (`compact`, `pretty`, `escape_extra`).

#include <string>
#include <string_view>
#include <variant>

#include <boost/json/value.hpp>

namespace quenlor::text {

// The result of `sanitize`: the input itself when nothing needed a change (no copy), else a new
// text. A borrowed result is valid only as long as the input is.
class Sanitized {
public:
  explicit Sanitized(std::string_view borrowed) : text_(borrowed) {}
  explicit Sanitized(std::string owned) : text_(std::move(owned)) {}

  std::string_view view() const {
    if (const auto* owned = std::get_if<std::string>(&text_)) return *owned;
    return std::get<std::string_view>(text_);
  }

  // Whether this is the input itself.
  bool borrowed() const { return std::holds_alternative<std::string_view>(text_); }

  // The text as an owned string (a copy when borrowed).
  std::string str() && {
    if (auto* owned = std::get_if<std::string>(&text_)) return std::move(*owned);
    return std::string(std::get<std::string_view>(text_));
  }

private:
  std::variant<std::string_view, std::string> text_;
};

// Terminal-safe text. Removes C0 and C1 controls, DEL and bidirectional controls, and removes
// escape sequences (ESC or a C1 introducer and everything up to the sequence's end) whole.
// Without `keep_line_breaks`, TAB, LF, CR, U+2028 and U+2029 each become a blank; with it (CSV
// cells only), TAB and LF stay, CR becomes a blank and U+2028 and U+2029 become LF. Bytes that
// are not valid UTF-8 become U+FFFD, one for each byte.
Sanitized sanitize(std::string_view text, bool keep_line_breaks);

// `text` between double quotes, for showing inside an error message, so that what a server or a
// user sent can be told apart from the sentence around it and cannot disturb the terminal: a
// backslash before each `"` and `\`, tab, carriage return, line feed and NUL as \t \r \n \0, and
// other unprintable characters as \u{…} (lower-case hex). Bytes that are not UTF-8 are shown as
// \x followed by two hexadecimal digits.
std::string debug_quote(std::string_view text);

// JSON text with U+007F to U+009F, U+2028 and U+2029 written as \u escapes (four lower-case hex
// digits); the input itself when it holds none of them.
std::string escape_extra(std::string json);

// A JSON value as output text: pretty (two-space indent) or compact, with the escapes of
// `escape_extra`; no final newline.
std::string pretty(const boost::json::value& value);
std::string compact(const boost::json::value& value);

}  // namespace quenlor::text
