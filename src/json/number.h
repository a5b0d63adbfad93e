#pragma once
// Decimal number texts to doubles, correctly rounded and independent of the locale.

#include <optional>
#include <string_view>

namespace quenlor::json {

// The nearest double to `text`: an optional "-", digits with at most one "." and at least one
// digit in all ("5", "5.", ".5", "007.50"), then an optional exponent "e" or "E" with an optional
// sign and one or more digits. A value too small for a double gives a zero of its sign, one too
// large an infinity of its sign. None when the whole text is not such a number (a "+" sign,
// white space, "inf" and "nan" included).
std::optional<double> decimal_to_double(std::string_view text);

}  // namespace quenlor::json
