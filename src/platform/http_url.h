#pragma once
// The one normal form of a request URL: the text that is checked before a request is sent is
// the text that goes out (the client sends its path as it stands, never squashing it again).

#include <expected>
#include <string>
#include <string_view>

namespace quenlor::platform {

// For an http or https URL: the scheme in lower case; the authority as given; the path with
// "\" read as "/", its dot segments removed as browsers do ("." and ".." and their %2e forms),
// "/" when empty; path and query with control bytes, space, '"', '<', '>', '`', '{', '}' (path
// only) and non-ASCII bytes percent-encoded; the fragment dropped. Normalising a normal URL
// gives it back unchanged. The error says what is wrong with the text.
std::expected<std::string, std::string> normalize_url(std::string_view url);

}  // namespace quenlor::platform
