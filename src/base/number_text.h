#pragma once
// The program's one digit test and one grammar of number texts: whole numbers of decimal digits,
// and decimal numbers with a point and an exponent. A sign in front is each caller's own rule.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quenlor::base {

// '0' to '9' and nothing else (no other script's digits, whatever the locale).
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Decimal digits only, at least one, whose value fits in 64 bits ("007" is 7); else none.
std::optional<std::uint64_t> digits_value(std::string_view digits);

// An optional "+", then `digits_value`: "+80" and "80" are 80; "-80", " 80", "8 0" and "+" are
// none.
std::optional<std::uint64_t> whole_number(std::string_view text);

// Digits with at most one "." and at least one digit in all ("5", "5.", ".5", "007.50"), then an
// optional exponent: "e" or "E", an optional sign and one or more digits. No sign in front.
bool is_decimal(std::string_view text);

}  // namespace quenlor::base
