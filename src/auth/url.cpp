/*
 * Splits http and https URLs into a lower-cased origin and a path left as written, and decides
 * from that origin whether a secret may go to a URL: https, or plain http to a loopback host.
 */
#include "auth/url.h"

#include "base/ascii.h"

namespace quenlor::credential {

std::optional<SplitUrl> split_url(std::string_view text) {
  const std::size_t separator = text.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string scheme = base::ascii_lower(text.substr(0, separator));
  if (scheme != "http" && scheme != "https") return std::nullopt;

  const std::string_view rest = text.substr(separator + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;

  std::string_view path = rest.substr(authority.size());
  path = path.substr(0, path.find_first_of("?#"));
  return SplitUrl{scheme + "://" + base::ascii_lower(authority), path};
}

bool is_loopback(std::string_view origin) {
  constexpr std::string_view http = "http://";
  while (origin.starts_with(http)) origin.remove_prefix(http.size());
  std::string_view host;
  if (origin.starts_with('[')) {
    host = origin.substr(1, origin.find(']') - 1);  // to the end when there is no "]"
  } else {
    host = origin.substr(0, origin.find(':'));
  }
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

bool is_safe_endpoint(std::string_view url) {
  const auto split = split_url(url);
  if (!split) return false;
  return split->origin.starts_with("https://") || is_loopback(split->origin);
}

}  // namespace quenlor::credential
