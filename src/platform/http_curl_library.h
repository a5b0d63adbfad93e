#pragma once
// libcurl, loaded on first use. Linking it would drag about thirty shared libraries (OpenSSL's
// libcrypto among them) into the start of every process, also of those that never send a
// request; so the client loads libcurl.so.4 with dlopen when the first HTTP client is built and
// calls it through this table of the few functions it uses.

#include <expected>
#include <string>

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

namespace quenlor::platform {

struct CurlLibrary {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  CURLM* (*multi_init)();
  CURLMcode (*multi_cleanup)(CURLM*);
  CURLMcode (*multi_setopt)(CURLM*, CURLMoption, ...);
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_socket_action)(CURLM*, curl_socket_t, int, int*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  const char* (*multi_strerror)(CURLMcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// Loads libcurl and initialises it, once per process (later calls give the same answer). The
// error is a sentence for the person: why it could not be loaded, and what to install.
std::expected<const CurlLibrary*, std::string> curl_library();

}  // namespace quenlor::platform
