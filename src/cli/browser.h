#pragma once
// Showing an address in the person's browser, through the desktop's opener program.

#include <chrono>
#include <string>
#include <string_view>

#include "platform/runtime.h"

namespace quenlor::cli {

// The program that hands an address to the desktop's browser.
inline constexpr std::string_view browser_opener = "xdg-open";

// How long the opener is waited for. One that hands the address to a running desktop ends at
// once; without a desktop it may run the browser itself and end only when the browser is closed,
// and the sign-in must not wait for that.
inline constexpr std::chrono::milliseconds opener_patience{1500};

// Opens an http:// or https:// address (the scheme in lower case, exactly) with the opener,
// found on the search path, run without a shell with the address as its one argument and its
// standard streams on the null device. The opener is waited for at most `patience`, on the
// runtime's loop (the interrupt is heard meanwhile): one that ends in that time decides, true
// when it exited with 0; one still running counts as opened, and is left to run (it is never
// killed; its end is collected without holding anyone up). False for any other address (nothing
// runs then) and an opener that can't start or fails. Never an error: callers then print the
// address for the person to open.
platform::Task<bool> open_browser(platform::Runtime& runtime, std::string_view address);

// The same with another opener program; for tests.
platform::Task<bool> open_browser_with(platform::Runtime& runtime, std::string_view opener,
                                       std::string_view address,
                                       std::chrono::milliseconds patience = opener_patience);

}  // namespace quenlor::cli
