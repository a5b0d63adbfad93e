#pragma once
// The errors of sign-in and credentials: a small closed set of cases, each with the values its
// message needs. They become the program's `Failure` only at the boundary of this library
// (`to_failure` in auth_failure.h). No case ever carries a token, a device code or a form body.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "auth/profile.h"

namespace quenlor {

// The profile under which a token given in the environment runs; it is never stored.
inline constexpr std::string_view environment_profile = "env";

// Why a profile has no usable sign-in.
enum class SignedOutReason : std::uint8_t { not_signed_in, ended, expired, unreadable };

// The sentence that starts the message of a signed-out error ("You're not signed in", ...).
std::string_view sentence(SignedOutReason reason);

class AuthError {
public:
  // There is no usable sign-in for this profile.
  struct SignedOut {
    std::string profile;
    SignedOutReason reason;
    bool operator==(const SignedOut&) const = default;
  };
  // The credential store of that kind cannot be used; `text` describes the underlying error.
  struct Store {
    StoreKind kind;
    std::string text;
    bool operator==(const Store&) const = default;
  };
  // A value given by the user, the settings or a stored record is not acceptable; `field` is
  // one of the client's own fixed words ("issuer", "resource", "token", "profile name", ...).
  struct Invalid {
    std::string field;
    std::string text;
    bool operator==(const Invalid&) const = default;
  };
  // A sign-in server answered something the client cannot use.
  struct Unexpected {
    std::string text;
    bool operator==(const Unexpected&) const = default;
  };
  // The person refused the sign-in.
  struct Denied {
    bool operator==(const Denied&) const = default;
  };
  // A sign-in was not completed in time.
  struct TimedOut {
    bool operator==(const TimedOut&) const = default;
  };
  // The sign-in server could not be reached; `text` is the HTTP client's description.
  struct Unreachable {
    std::string text;
    bool operator==(const Unreachable&) const = default;
  };

  // This computer lacks a part that the sign-in needs: a shared library that can't be loaded.
  // `text` is the whole sentence for the person, with what to install.
  struct Installation {
    std::string text;
    bool operator==(const Installation&) const = default;
  };

  using Case = std::variant<SignedOut, Store, Invalid, Unexpected, Denied, TimedOut, Unreachable, Installation>;

  template <class C>
  requires std::is_constructible_v<Case, C&&> AuthError(C&& c) : case_(std::forward<C>(c)) {}

  const Case& get() const noexcept { return case_; }
  template <class C>
  const C* as() const noexcept {
    return std::get_if<C>(&case_);
  }

  // The message for the user: one or two full sentences, no code, no trailing newline.
  std::string message() const;

  bool operator==(const AuthError&) const = default;

private:
  Case case_;
};

}  // namespace quenlor
