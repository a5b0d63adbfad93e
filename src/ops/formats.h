#pragma once
// The value formats a string parameter may name, as checked before a value is sent.

#include <string>
#include <string_view>

namespace quenlor::ops {

// The words that name a format in a message: "id (UUID)" for uuid, "date (YYYY-MM-DD)" for
// date, ...; any other format names itself.
std::string format_label(std::string_view format);

// Whether `value` fits `format`. Only uuid, date, date-time and email are checked, and only in
// shape (a month 13 is a valid date); every other format accepts every value.
bool format_valid(std::string_view format, std::string_view value);

}  // namespace quenlor::ops
