#pragma once
// Which sign-in a command means: the sign-in server it belongs to (`Issuer`), the key it is kept
// under (`ProfileKey`: the issuer and a profile name), and where it is kept (`StoreKind`).
//
// A store error names its store kind (auth_error.h includes this header), so the makers here only
// name `AuthError`: include auth/auth_error.h to look at their errors.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "output/word_list.h"

namespace quenlor {

class AuthError;

// The origin of a sign-in server (and of the service a command talks to), in one normal form:
// lower-case "https://host[:port]", or "http://" for a host that is this computer. `parse` is
// its only maker, so two issuers are the same exactly when their texts are equal.
class Issuer {
public:
  // The issuer of a text from a user, the settings, a stored record or a sign-in server: white
  // space around it is trimmed; it must be an http(s) URL with no path (a lone "/" is allowed),
  // query or fragment, and https unless the host is this computer. Else `AuthError::Invalid`
  // for the field "issuer", quoting `text` as given.
  static std::expected<Issuer, AuthError> parse(std::string_view text);

  const std::string& text() const noexcept { return text_; }

  bool operator==(const Issuer&) const = default;

private:
  explicit Issuer(std::string text) : text_(std::move(text)) {}

  std::string text_;
};

// The key of one stored sign-in: the issuer and a profile name. Its text, "{issuer}#{profile}",
// addresses the keychain item, the entry of the memory store and the names of the files.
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
  ProfileKey(Issuer issuer, std::string profile) : issuer_(std::move(issuer)), profile_(std::move(profile)) {}

  Issuer issuer_;
  std::string profile_;
};

// Where a sign-in is kept: the system keychain, a file only the user can read, or the memory of
// the running command.
class StoreKind {
public:
  enum Value : std::uint8_t { keyring, file, ephemeral };

  // The kinds' words, in the order of `Value`.
  static constexpr std::array<std::string_view, 3> words{"keyring", "file", "ephemeral"};

  constexpr StoreKind(Value value) noexcept : value_(value) {}
  constexpr operator Value() const noexcept { return value_; }

  // "keyring", "file" or "ephemeral".
  std::string_view text() const noexcept;

  // Exactly one of the three words (case-sensitive, nothing trimmed), else an
  // `AuthError::Invalid` for the field "credential store".
  static std::expected<StoreKind, AuthError> parse(std::string_view text);

private:
  Value value_;
};

// "keyring, file or ephemeral".
inline constexpr auto store_kind_choices = text::choice_list(StoreKind::words);

}  // namespace quenlor

// An issuer prints as its text, exactly; a width, fill or alignment asked of it is ignored.
template <>
struct fmt::formatter<quenlor::Issuer> {
  constexpr auto parse(fmt::format_parse_context& ctx) {
    auto it = ctx.begin();
    while (it != ctx.end() && *it != '}') ++it;
    return it;
  }
  template <class Context>
  auto format(const quenlor::Issuer& issuer, Context& ctx) const {
    return fmt::format_to(ctx.out(), "{}", std::string_view(issuer.text()));
  }
};
