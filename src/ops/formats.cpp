#include "ops/formats.h"

#include <array>
#include <cstddef>

#include "base/number_text.h"

namespace quenlor::ops {

namespace {

using base::is_digit;

bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether `value`, split at every "-", is exactly pieces of the given lengths whose every
// character passes `ok`.
template <std::size_t N>
bool dashed_pieces(std::string_view value, const std::array<std::size_t, N>& lengths, bool (*ok)(char)) {
  std::size_t piece = 0;
  std::size_t length = 0;
  for (const char c : value) {
    if (c == '-') {
      if (piece >= N || length != lengths[piece]) return false;
      ++piece;
      length = 0;
    } else if (ok(c)) {
      ++length;
    } else {
      return false;
    }
  }
  return piece == N - 1 && length == lengths[piece];
}

bool valid_uuid(std::string_view v) {
  return dashed_pieces(v, std::array<std::size_t, 5>{8, 4, 4, 4, 12}, is_hex);
}

bool valid_date(std::string_view v) { return dashed_pieces(v, std::array<std::size_t, 3>{4, 2, 2}, is_digit); }

// A date, "T", and anything after it that makes the text at least 20 bytes long.
bool valid_date_time(std::string_view v) { return v.size() >= 20 && v[10] == 'T' && valid_date(v.substr(0, 10)); }

// Something before an "@", and a "." somewhere after the first "@".
bool valid_email(std::string_view v) {
  const auto at = v.find('@');
  return at != std::string_view::npos && at > 0 && v.find('.', at + 1) != std::string_view::npos;
}

}  // namespace

std::string format_label(std::string_view format) {
  if (format == "uuid") return "id (UUID)";
  if (format == "date") return "date (YYYY-MM-DD)";
  if (format == "date-time") return "date and time (RFC 3339, e.g. 2026-11-21T17:00:00Z)";
  if (format == "email") return "email address";
  return std::string(format);
}

bool format_valid(std::string_view format, std::string_view value) {
  if (format == "uuid") return valid_uuid(value);
  if (format == "date") return valid_date(value);
  if (format == "date-time") return valid_date_time(value);
  if (format == "email") return valid_email(value);
  return true;
}

}  // namespace quenlor::ops
