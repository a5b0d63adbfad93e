/*
 * Opens libcurl at run time and fills a table of its function pointers once per process.
 * curl_library runs load inside a function-local static, so the first caller does the opening, the
 * symbol lookups and curl_global_init. Every later caller gets the same table or the same error
 * text. The library handle is never closed, so the pointers stay valid.
 */
#include "platform/http_curl_library.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/shared_library.h"

namespace quenlor::platform {

namespace {

constexpr const char* library_file = "libcurl.so.4";
constexpr std::string_view package = "libcurl4";

struct Loaded {
  CurlLibrary table{};
  std::string error;
};

// Casts the found symbol to the slot's pointer type. On a miss it writes a sentence naming the
// file, the symbol and the package into `error`, and leaves `slot` as it was.
template <class Fn>
bool find(void* library, const char* name, Fn& slot, std::string& error) {
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) {
    error = library_lacks(library_file, name, package);
    return false;
  }
  slot = reinterpret_cast<Fn>(symbol);
  return true;
}

Loaded load() {
  Loaded loaded;
  // Never unloaded: the table lives for the process.
  auto opened = load_library(library_file, package);
  if (!opened) {
    loaded.error = std::move(opened.error());
    return loaded;
  }
  void* library = *opened;
  CurlLibrary& t = loaded.table;
  CURLcode (*global_init)(long) = nullptr;
  std::string& e = loaded.error;
  // The && chain stops at the first failed lookup, so `e` names only that symbol and the slots
  // after it stay null. global_init is kept local because it is called only here.
  bool ok = find(library, "curl_global_init", global_init, e) && find(library, "curl_easy_init", t.easy_init, e) &&
            find(library, "curl_easy_setopt", t.easy_setopt, e) &&
            find(library, "curl_easy_getinfo", t.easy_getinfo, e) &&
            find(library, "curl_easy_cleanup", t.easy_cleanup, e) &&
            find(library, "curl_easy_strerror", t.easy_strerror, e) &&
            find(library, "curl_multi_init", t.multi_init, e) &&
            find(library, "curl_multi_cleanup", t.multi_cleanup, e) &&
            find(library, "curl_multi_setopt", t.multi_setopt, e) &&
            find(library, "curl_multi_add_handle", t.multi_add_handle, e) &&
            find(library, "curl_multi_remove_handle", t.multi_remove_handle, e) &&
            find(library, "curl_multi_socket_action", t.multi_socket_action, e) &&
            find(library, "curl_multi_info_read", t.multi_info_read, e) &&
            find(library, "curl_multi_strerror", t.multi_strerror, e) &&
            find(library, "curl_slist_append", t.slist_append, e) &&
            find(library, "curl_slist_free_all", t.slist_free_all, e);
  if (!ok) return loaded;
  // Runs only after every lookup succeeded, so easy_strerror is already set for the message.
  if (CURLcode code = global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    loaded.error = std::string("libcurl could not be initialised: ") + t.easy_strerror(code) + ".";
  }
  return loaded;
}

}  // namespace

std::expected<const CurlLibrary*, std::string> curl_library() {
  // A static local is initialised once, even under concurrent first calls. A failed load is
  // remembered too, and never retried.
  static const Loaded loaded = load();  // one-time initialiser
  if (!loaded.error.empty()) return std::unexpected(loaded.error);
  return &loaded.table;
}

}  // namespace quenlor::platform
