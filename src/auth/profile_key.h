#pragma once
// The key of one stored sign-in: the issuer and a profile name. Its text, "{issuer}#{profile}",
// addresses the keychain item, the entry of the memory store and the names of the files.

#include <expected>
#include <string>
#include <string_view>

#include "auth/auth_error.h"
#include "auth/issuer.h"

namespace quenlor {

class ProfileKey {
public:
  // The profile name must be 1 to 64 bytes of a-z, 0-9, "-" and "_"; nothing is trimmed or
  // lowered. Else `AuthError::Invalid` for the field "profile name".
  static std::expected<ProfileKey, AuthError> create(Issuer issuer, std::string_view profile);

  const Issuer& issuer() const noexcept { return issuer_; }
  const std::string& profile() const noexcept { return profile_; }
  // "{issuer}#{profile}", for example "https://h#default".
  std::string text() const { return issuer_.text() + "#" + profile_; }

  bool operator==(const ProfileKey&) const = default;

private:
  ProfileKey(Issuer issuer, std::string profile)
      : issuer_(std::move(issuer)), profile_(std::move(profile)) {}

  Issuer issuer_;
  std::string profile_;
};

}  // namespace quenlor
