// A GCC plugin that loads AFL++'s GCC pass (afl-gcc-pass.so) under a compiler whose build
// differs from the one the pass was built against only in its configuration text.
//
// Debian 12's afl++ was built against gcc-12 12.2.0-14; the gcc-12 that builds the program is a
// later update of the same release (12.2.0-14+deb12u1). GCC lets a plugin refuse a compiler
// whose version, date or configuration differs from its own, and AFL++'s pass refuses any such
// difference, though version and date are the same here. This loader hands the pass the
// compiler's own version with the configuration text that the pass was built with, which it
// finds in the pass itself; everything else goes to the pass unchanged.
//
// afl-g++-fast takes the pass from AFL_PATH: fuzz/afl/build points AFL_PATH at a folder that
// holds this loader under the pass's name and the rest of AFL++'s files as they are.

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#ifndef AFL_GCC_PASS
#define AFL_GCC_PASS "/usr/lib/afl/afl-gcc-pass.so"
#endif

// GCC's plugin interface, as gcc-plugin.h declares it (only what is used here).
struct plugin_name_args;
struct plugin_gcc_version {
  const char* basever;
  const char* datestamp;
  const char* devphase;
  const char* revision;
  const char* configuration_arguments;
};

extern "C" {

int plugin_is_GPL_compatible;

int plugin_init(plugin_name_args* info, plugin_gcc_version* version) {
  std::ifstream in(AFL_GCC_PASS, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The configuration text GCC records: "../src/configure -v --with-pkgversion=...".
  const std::size_t at = bytes.find("--with-pkgversion=");
  if (at == std::string::npos) {
    std::fprintf(stderr, "gcc_pass_loader: no configuration text in %s\n", AFL_GCC_PASS);
    return 1;
  }
  const std::size_t start = bytes.rfind('\0', at) + 1;
  static const std::string configuration = bytes.substr(start, bytes.find('\0', at) - start);

  void* pass = dlopen(AFL_GCC_PASS, RTLD_NOW | RTLD_GLOBAL);
  if (pass == nullptr) {
    std::fprintf(stderr, "gcc_pass_loader: %s\n", dlerror());
    return 1;
  }
  using Init = int (*)(plugin_name_args*, plugin_gcc_version*);
  const auto init = reinterpret_cast<Init>(dlsym(pass, "plugin_init"));
  if (init == nullptr) {
    std::fprintf(stderr, "gcc_pass_loader: %s has no plugin_init\n", AFL_GCC_PASS);
    return 1;
  }
  plugin_gcc_version as_built = *version;
  as_built.configuration_arguments = configuration.c_str();
  return init(info, &as_built);
}

}  // extern "C"
