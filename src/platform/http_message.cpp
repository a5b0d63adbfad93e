/*
 * Checks header names, values and methods against the HTTP token and control-character rules.
 * Builds requests whose body and secret header values are wiped on destruction, and looks up
 * answer headers by name.
 */
#include "platform/http_message.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/number_text.h"
#include "base/wipe.h"

namespace quenlor::platform {

namespace {

bool is_token_char(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || base::is_digit(c)) return true;
  // These are the token punctuation marks. A byte of 0x80 or above is none of them, so non-ASCII
  // names are refused.
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return is_token_char(static_cast<unsigned char>(c)); });
}

}  // namespace

bool is_header_name(std::string_view name) { return is_token(name); }

bool is_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    // Tab is the only control character let through. Bytes from 0x80 up pass, so UTF-8 values are
    // kept.
    return (c < 0x20 && c != '\t') || c == 0x7F;
  });
}

bool is_method(std::string_view method) { return is_token(method); }

HttpRequest::HttpRequest(std::string request_method, std::string request_url)
    : method(std::move(request_method)),
      url(std::move(request_url)),
      repeatable(method == "GET" || method == "HEAD") {}

HttpRequest::~HttpRequest() {
  base::wipe(body);
  for (HttpHeader& h : headers) {
    if (h.sensitive) base::wipe(h.value);
  }
}

HttpRequest& HttpRequest::header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

HttpRequest& HttpRequest::sensitive_header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value), true);
  return *this;
}

std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // Scans in the order received and returns the first match, so a repeated header gives its
    // first value.
    if (base::equals_ignoring_ascii_case(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

std::string_view HttpResponse::content_type() const { return header("content-type").value_or(std::string_view()); }

}  // namespace quenlor::platform
