#include "platform/shared_library.h"

#include <dlfcn.h>

#include <array>
#include <utility>

namespace quenlor::platform {

namespace {

// The Debian packages of the libraries that this program or libcurl loads, by the start of the
// library's file name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> packages{{
    {"libcurl.so", "libcurl4"},
    {"libcrypto.so", "libssl3"},
    {"libssl.so", "libssl3"},
}};

// The package of the library that the loader's message names first ("{file}: {reason}"), or
// `fallback` when it names none of the known ones.
std::string_view package_named_in(std::string_view why, std::string_view fallback) {
  std::string_view file = why.substr(0, why.find(": "));
  if (const auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  for (const auto& [name, package] : packages) {
    if (file.starts_with(name)) return package;
  }
  return fallback;
}

std::string cannot_load(std::string_view file, std::string_view why, std::string_view package) {
  std::string text = "quenlor can't load ";
  text.append(file).append(" (").append(why).append("). Install or reinstall the Debian package ");
  text.append(package).append(" (apt-get install --reinstall ").append(package).append(").");
  return text;
}

}  // namespace

std::expected<void*, std::string> load_library(const char* file, std::string_view package) {
  // Never closed: what it gives lives as long as the process.
  void* library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library != nullptr) return library;
  const char* error = ::dlerror();
  const std::string why = error != nullptr ? error : "not found";
  return std::unexpected(cannot_load(file, why, package_named_in(why, package)));
}

std::string library_lacks(std::string_view file, std::string_view symbol, std::string_view package) {
  return cannot_load(file, std::string("it lacks ").append(symbol), package);
}

}  // namespace quenlor::platform
