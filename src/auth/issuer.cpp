/*
 * Turns a text into an Issuer only when it is an http(s) origin with nothing after the host and
 * port.
 */
#include "auth/issuer.h"

#include "auth/url.h"
#include "unicode/white_space.h"

namespace quenlor {

std::expected<Issuer, AuthError> Issuer::parse(std::string_view text) {
  const auto fail = [text](std::string_view reason) {
    return std::unexpected(AuthError::Invalid{"issuer", fmt::format("{}: {}", text, reason)});
  };
  const std::string_view trimmed = unicode::trim(text);
  // Trimming comes first, so surrounding white space passes while any "?" or "#" is still caught
  // below.
  auto split = credential::split_url(trimmed);
  if (!split) return fail("not an http(s) URL");
  if ((!split->path.empty() && split->path != "/") ||
      trimmed.find_first_of("?#") != std::string_view::npos) {
    return fail("an issuer is an origin, with no path, query or fragment");
  }
  // Plain http is accepted only for a loopback host; the stored text is the origin split_url
  // returns.
  if (split->origin.starts_with("http://") && !credential::is_loopback(split->origin)) {
    return fail("must use https");
  }
  return Issuer(std::move(split->origin));
}

}  // namespace quenlor
