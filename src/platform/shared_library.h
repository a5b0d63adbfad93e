#pragma once
// Shared libraries that the program loads when it first needs them (libcurl, libcrypto), and what
// the person is told when one can't be loaded: that is a gap in this computer's installation,
// which the Debian package named in the message fills.

#include <expected>
#include <string>
#include <string_view>

namespace quenlor::platform {

// Opens the library `file` (a name such as "libcurl.so.4", searched for as the system loader
// does, or a path) for the rest of the process. `package` is the Debian package that installs
// it. The error is a whole sentence for the person: the library, why the loader refused it, and
// the package to install, which is the one of the library the loader names when that is another
// one this program knows (libcurl needs libcrypto and libssl, from libssl3).
std::expected<void*, std::string> load_library(const char* file, std::string_view package);

// The sentence for a library that loaded but lacks the function `symbol`.
std::string library_lacks(std::string_view file, std::string_view symbol, std::string_view package);

}  // namespace quenlor::platform
