/*
 * Makes the three parts that pick a sign-in. `Issuer::parse` trims the text, splits it as a URL
 * and keeps only its origin, under an origin rule and then an https rule. `ProfileKey::create`
 * checks the profile name's bytes and length. `StoreKind` maps its enum to the `words` array by
 * index, both ways.
 */
#include "auth/profile.h"

#include <algorithm>

#include "auth/auth_error.h"
#include "auth/url.h"
#include "base/number_text.h"
#include "output/text.h"
#include "unicode/white_space.h"

namespace quenlor {

namespace {

// Counted in bytes, so the length limit and the byte rule agree.
constexpr std::size_t max_profile_size = 64;

// Only ASCII bytes pass, so any byte of a multi-byte UTF-8 character fails.
bool is_profile_byte(char c) { return (c >= 'a' && c <= 'z') || base::is_digit(c) || c == '-' || c == '_'; }

}  // namespace

std::expected<Issuer, AuthError> Issuer::parse(std::string_view text) {
  const auto fail = [text](std::string_view reason) {
    return std::unexpected(AuthError::Invalid{"issuer", fmt::format("{}: {}", text, reason)});
  };
  // Errors quote `text` as given, untrimmed, while the checks use the trimmed text.
  const std::string_view trimmed = unicode::trim(text);
  auto split = credential::split_url(trimmed);
  if (!split) return fail("not an http(s) URL");
  if ((!split->path.empty() && split->path != "/") || trimmed.find_first_of("?#") != std::string_view::npos) {
    return fail("an issuer is an origin, with no path, query or fragment");
  }
  if (split->origin.starts_with("http://") && !credential::is_loopback(split->origin)) {
    return fail("must use https");
  }
  return Issuer(std::move(split->origin));
}

std::expected<ProfileKey, AuthError> ProfileKey::create(Issuer issuer, std::string_view profile) {
  if (profile.empty() || profile.size() > max_profile_size ||
      !std::all_of(profile.begin(), profile.end(), is_profile_byte)) {
    return std::unexpected(AuthError::Invalid{
        "profile name", text::debug_quote(profile) + "; use 1 to 64 lower-case letters, digits, - or _"});
  }
  return ProfileKey(std::move(issuer), std::string(profile));
}

std::string_view StoreKind::text() const noexcept {
  // A value outside the array reads as "keyring".
  return value_ < words.size() ? words[value_] : words[keyring];
}

std::expected<StoreKind, AuthError> StoreKind::parse(std::string_view text) {
  // The index into `words` is the enum value, so the array order must match `Value`.
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == text) return StoreKind(static_cast<Value>(i));
  }
  return std::unexpected(AuthError::Invalid{
      "credential store", text::debug_quote(text) + "; use " + std::string(store_kind_choices.view())});
}

}  // namespace quenlor
