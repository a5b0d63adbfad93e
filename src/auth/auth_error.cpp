/*
 * Turns each kind of AuthError into the one message a user sees. `message` visits whichever case
 * the error holds. The signed-out and store cases go to helpers that name the command or option to
 * use next, and the other cases are formatted inline. `sentence` supplies the opening sentence for
 * each signed-out reason, and `signed_out_message` builds on it.
 */
#include "auth/auth_error.h"

#include <fmt/format.h>

namespace quenlor {

namespace {

std::string signed_out_message(const AuthError::SignedOut& e) {
  // A sign-out of the environment profile points the user at QUENLOR_TOKEN instead of at a login
  // command.
  if (e.profile == environment_profile) {
    return "Quenlor didn't accept the token in QUENLOR_TOKEN. Set a current one, or unset "
           "QUENLOR_TOKEN to use a saved sign-in.";
  }
  // The flag is added only for a profile other than "default": profile "work" gives "Run `quenlor
  // auth login --profile work`.", while "default" gives "Run `quenlor auth login`.".
  const std::string suffix = e.profile == "default" ? "" : " --profile " + e.profile;
  return fmt::format("{}. Run `quenlor auth login{}`.", sentence(e.reason), suffix);
}

std::string store_message(const AuthError::Store& e) {
  // Only a missing keychain gets advice on other stores; any other store kind gets the generic
  // text with its name.
  if (e.kind == StoreKind::keyring) {
    return fmt::format(
        "No system keychain is available ({}). Sign in with `--store file` to keep the token in "
        "a file only you can read, or `--store ephemeral` to keep it in memory until this "
        "command ends.",
        e.text);
  }
  return fmt::format("The {} credential store can't be used: {}", e.kind.text(), e.text);
}

}  // namespace

std::string_view sentence(SignedOutReason reason) {
  switch (reason) {
    case SignedOutReason::not_signed_in:
      return "You're not signed in";
    case SignedOutReason::ended:
      return "Your sign-in has ended";
    case SignedOutReason::expired:
      return "This token has expired";
    case SignedOutReason::unreadable:
      return "The saved sign-in can't be read";
  }
  // Reached only for a value outside the listed reasons, which falls back to the not-signed-in
  // sentence.
  return "You're not signed in";
}

std::string AuthError::message() const {
  struct Visitor {
    std::string operator()(const SignedOut& e) const { return signed_out_message(e); }
    std::string operator()(const Store& e) const { return store_message(e); }
    std::string operator()(const Invalid& e) const { return fmt::format("Invalid {}: {}", e.field, e.text); }
    std::string operator()(const Unexpected& e) const {
      return "The sign-in server sent an unexpected answer: " + e.text;
    }
    std::string operator()(const Denied&) const {
      return "The sign-in wasn't allowed in Quenlor. Run `quenlor auth login` to try again.";
    }
    std::string operator()(const TimedOut&) const {
      return "The sign-in ran out of time. Run `quenlor auth login` to start again.";
    }
    std::string operator()(const Unreachable& e) const {
      return fmt::format("Quenlor's sign-in server couldn't be reached ({}).", e.text);
    }
    std::string operator()(const Installation& e) const { return e.text; }
  };
  return std::visit(Visitor{}, case_);
}

}  // namespace quenlor
