#pragma once
// A text shown inside an error message as a quoted string, so that what a server sent can be
// told apart from the sentence around it and cannot disturb the terminal.

#include <string>
#include <string_view>

namespace quenlor::login {

// `text` between double quotes: a backslash before each `"` and `\`, tab, carriage return, line
// feed and NUL as \t \r \n \0, and other unprintable characters as \u{…} (lower-case hex).
// Bytes that are not UTF-8 are shown as \x followed by two hexadecimal digits.
std::string debug_quote(std::string_view text);

}  // namespace quenlor::login
