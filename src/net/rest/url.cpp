/*
 * Builds the URL of a REST request in two stages. First, the resource and path are joined and
 * normalized by the platform. Then the query pairs are appended, with each name and value
 * form-encoded by append_form_encoded. Because the pairs are added after normalization, the
 * normalizer never sees or rewrites them.
 */
#include "net/rest/url.h"

#include <fmt/format.h>

#include "platform/http_url.h"

namespace quenlor::net::rest {

namespace {

// Takes unsigned char so that bytes above 0x7F fail every range test and go to the percent branch.
bool kept_as_is(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
         c == '.' || c == '_';
}

}  // namespace

void append_form_encoded(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (kept_as_is(c)) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      // High nibble, then low nibble: '~' is 0x7E, giving hex[7] and hex[14], so "%7E".
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0x0F]);
    }
  }
}

std::expected<std::string, Failure> request_url(std::string_view resource, std::string_view path,
                                                const std::vector<NameValue>& query) {
  std::string joined;
  joined.reserve(resource.size() + path.size());
  joined.append(resource).append(path);
  // Dot segments and escaping are settled here, before any query is added, so the returned text is
  // the one that is checked and sent.
  auto url = platform::normalize_url(joined);
  if (!url) {
    return std::unexpected(Failure("INVALID_INPUT", fmt::format("{} does not make a valid URL.", path)));
  }
  std::string text = std::move(*url);
  // The "?" is always written, even with no pairs; the tests expect a trailing "?" on a bare path.
  if (text.find('?') == std::string::npos) text.push_back('?');
  for (const auto& [name, value] : query) {
    // The first pair goes right after "?", while a path query such as "?a=1" ends in '1' and so
    // gets "&" first.
    if (text.back() != '?') text.push_back('&');
    append_form_encoded(text, name);
    text.push_back('=');
    append_form_encoded(text, value);
  }
  return text;
}

}  // namespace quenlor::net::rest
