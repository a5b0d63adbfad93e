#pragma once
// The small URL rules every sign-in step relies on. They are plain string rules on purpose: the
// scheme and host are lower-cased, the port stays as written, nothing is decoded or otherwise
// normalised, so the same text always gives the same origin.

#include <optional>
#include <string>
#include <string_view>

namespace quenlor::credential {

struct SplitUrl {
  std::string origin;     // "{scheme}://{authority}", lower-cased in ASCII
  std::string_view path;  // the text after the authority up to "?" or "#"; may be empty
};

// The origin and path of an http or https URL, or nothing when `text` is not one: it needs a
// "://" after "http" or "https" (any case), a non-empty authority up to the first "/", "?" or
// "#", and no "@" in that authority. `path` points into `text`.
std::optional<SplitUrl> split_url(std::string_view text);

// Whether the host of `origin` is this computer: exactly 127.0.0.1, localhost or ::1 (in
// brackets) behind "http://". An https origin is never loopback.
bool is_loopback(std::string_view origin);

// Whether a secret may be sent to `url`: an https URL, or an http URL on a loopback host.
bool is_safe_endpoint(std::string_view url);

}  // namespace quenlor::credential
