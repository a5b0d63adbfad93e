#include "json/number.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace quenlor::json {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `s` is a whole decimal number text of the grammar above.
bool is_decimal(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  std::size_t digits = 0;
  for (; i < s.size() && is_digit(s[i]); ++i) ++digits;
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && is_digit(s[i]); ++i) ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    for (; i < s.size() && is_digit(s[i]); ++i) ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == s.size();
}

// The decimal magnitude of a number's text: the value is about 0.d * 10^magnitude, where d is its
// first significant digit. Used only to tell overflow from underflow.
long decimal_magnitude(std::string_view s) {
  std::size_t k = s[0] == '-' ? 1 : 0;
  long int_digits = 0;
  long leading_fraction_zeros = 0;
  bool significant = false;
  for (; k < s.size() && is_digit(s[k]); ++k) {
    if (s[k] != '0') significant = true;
    if (significant) ++int_digits;
  }
  if (k < s.size() && s[k] == '.') {
    for (++k; k < s.size() && is_digit(s[k]); ++k) {
      if (significant) continue;
      if (s[k] == '0') {
        ++leading_fraction_zeros;
      } else {
        significant = true;
      }
    }
  }
  long exponent = 0;
  bool exponent_negative = false;
  if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
    ++k;
    if (s[k] == '+' || s[k] == '-') exponent_negative = s[k++] == '-';
    for (; k < s.size(); ++k) {
      if (exponent < 100000) exponent = exponent * 10 + (s[k] - '0');
    }
  }
  if (exponent_negative) exponent = -exponent;
  return (int_digits > 0 ? int_digits : -leading_fraction_zeros) + exponent;
}

}  // namespace

std::optional<double> decimal_to_double(std::string_view text) {
  if (!is_decimal(text)) return std::nullopt;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    const bool negative = text[0] == '-';
    if (decimal_magnitude(text) > 0) {
      return negative ? -std::numeric_limits<double>::infinity()
                      : std::numeric_limits<double>::infinity();
    }
    return negative ? -0.0 : 0.0;
  }
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace quenlor::json
