#pragma once
// Showing an address in the person's browser, through the desktop's opener program.

#include <string>
#include <string_view>

namespace quenlor::cli {

// The program that hands an address to the desktop's browser.
inline constexpr std::string_view browser_opener = "xdg-open";

// Opens an http:// or https:// address (the scheme in lower case, exactly) with the opener,
// found on the search path, run without a shell with the address as its one argument and its
// standard streams on the null device, and waits for it. True when it ran and exited with 0;
// false for any other address (nothing runs then), an opener that can't start or one that fails.
// Never an error: callers then print the address for the person to open.
bool open_browser(std::string_view address);

// The same with another opener program; for tests.
bool open_browser_with(std::string_view opener, std::string_view address);

}  // namespace quenlor::cli
