#pragma once
// Where a sign-in is kept: the system keychain, a file only the user can read, or the memory of
// the running command.

#include <cstdint>
#include <expected>
#include <string_view>

namespace quenlor {

class AuthError;

class StoreKind {
public:
  enum Value : std::uint8_t { keyring, file, ephemeral };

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

}  // namespace quenlor
