/*
 * Makes a `ProfileKey` only when the profile name is 1 to 64 allowed bytes; the issuer is taken as
 * already parsed.
 */
#include "auth/profile_key.h"

#include <algorithm>

#include "output/text.h"

namespace quenlor {

namespace {

constexpr std::size_t max_profile_size = 64;

// Plain ASCII ranges, so a non-ASCII byte never matches.
bool is_profile_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::expected<ProfileKey, AuthError> ProfileKey::create(Issuer issuer, std::string_view profile) {
  if (profile.empty() || profile.size() > max_profile_size ||
      !std::all_of(profile.begin(), profile.end(), is_profile_byte)) {
    return std::unexpected(AuthError::Invalid{
        "profile name",
        text::debug_quote(profile) + "; use 1 to 64 lower-case letters, digits, - or _"});
  }
  return ProfileKey(std::move(issuer), std::string(profile));
}

}  // namespace quenlor
