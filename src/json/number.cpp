#include "json/number.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "base/number_text.h"

namespace quenlor::json {

namespace {

using base::is_digit;

// Whether `s` is a decimal number text with an optional "-" in front.
bool is_signed_decimal(std::string_view s) {
  if (s.starts_with('-')) s.remove_prefix(1);
  return base::is_decimal(s);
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
  if (!is_signed_decimal(text)) return std::nullopt;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    const bool negative = text[0] == '-';
    if (decimal_magnitude(text) > 0) {
      return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    return negative ? -0.0 : 0.0;
  }
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace quenlor::json
