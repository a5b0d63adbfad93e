/*
 * Tests that each sign-in error case gives its exact message, that values are inserted as literal
 * text, and that `to_failure` gives each case a failure with that message and with the code, exit
 * kind and retry flag of its case. Each test walks a table that pairs an error with its expected
 * result, and streams the message on a mismatch so the failing row can be found.
 */
#include "auth/auth_error.h"

#include <gtest/gtest.h>

#include "auth/auth_failure.h"
#include "expected_failure.h"
#include "failures/failure.h"

namespace quenlor {
namespace {

// One row: an error and the whole message it must produce, character for character.
struct MessageCase {
  AuthError error;
  std::string_view message;
};

// The rows show how the profile shapes the message: "default" gets a bare `quenlor auth login`,
// and any other name adds `--profile` with the name as written. Only the exact name "env" (not
// "Env" or "env2") gives the QUENLOR_TOKEN sentence, whatever the reason. A keyring store failure
// suggests the file and ephemeral stores, while the file and ephemeral ones just append their
// text.
TEST(AuthError, MessageOfEveryCase) {
  const MessageCase cases[] = {
      {AuthError::SignedOut{"default", SignedOutReason::not_signed_in},
       "You're not signed in. Run `quenlor auth login`."},
      {AuthError::SignedOut{"default", SignedOutReason::expired},
       "This token has expired. Run `quenlor auth login`."},
      {AuthError::SignedOut{"work", SignedOutReason::ended},
       "Your sign-in has ended. Run `quenlor auth login --profile work`."},
      {AuthError::SignedOut{"agent", SignedOutReason::unreadable},
       "The saved sign-in can't be read. Run `quenlor auth login --profile agent`."},
      // Only the exact profile "env" is the environment's token.
      {AuthError::SignedOut{"env", SignedOutReason::expired},
       "Quenlor didn't accept the token in QUENLOR_TOKEN. Set a current one, or unset "
       "QUENLOR_TOKEN to use a saved sign-in."},
      {AuthError::SignedOut{"env", SignedOutReason::not_signed_in},
       "Quenlor didn't accept the token in QUENLOR_TOKEN. Set a current one, or unset "
       "QUENLOR_TOKEN to use a saved sign-in."},
      {AuthError::SignedOut{"Env", SignedOutReason::ended},
       "Your sign-in has ended. Run `quenlor auth login --profile Env`."},
      {AuthError::SignedOut{"env2", SignedOutReason::ended},
       "Your sign-in has ended. Run `quenlor auth login --profile env2`."},
      {AuthError::SignedOut{"Default", SignedOutReason::not_signed_in},
       "You're not signed in. Run `quenlor auth login --profile Default`."},
      {AuthError::Store{StoreKind::keyring, "the keychain is not reachable"},
       "No system keychain is available (the keychain is not reachable). Sign in with `--store "
       "file` to keep the token in a file only you can read, or `--store ephemeral` to keep it "
       "in memory until this command ends."},
      {AuthError::Store{StoreKind::file, "/cfg: Permission denied (os error 13)"},
       "The file credential store can't be used: /cfg: Permission denied (os error 13)"},
      {AuthError::Store{StoreKind::ephemeral, "x"}, "The ephemeral credential store can't be used: x"},
      {AuthError::Invalid{"profile name", "x"}, "Invalid profile name: x"},
      {AuthError::Unexpected{"the refresh token was not rotated"},
       "The sign-in server sent an unexpected answer: the refresh token was not rotated"},
      {AuthError::Denied{}, "The sign-in wasn't allowed in Quenlor. Run `quenlor auth login` to try again."},
      {AuthError::TimedOut{}, "The sign-in ran out of time. Run `quenlor auth login` to start again."},
      {AuthError::Unreachable{"connection refused"},
       "Quenlor's sign-in server couldn't be reached (connection refused)."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.message);
}

// Checks that a value is never used as a format string: "{}" and "{0}" must reach the message
// unchanged.
TEST(AuthError, ValuesAreFilledInAsWritten) {
  // Braces and other format characters in a value are text, not placeholders.
  EXPECT_EQ(AuthError(AuthError::Invalid{"issuer", "{}: {0}"}).message(), "Invalid issuer: {}: {0}");
  EXPECT_EQ(AuthError(AuthError::Unreachable{"{}"}).message(),
            "Quenlor's sign-in server couldn't be reached ({}).");
}

// Each row gives the code, exit kind and retry flag expected for one case. Denied and TimedOut
// share SignedOut's code and exit kind, and only Unreachable is retryable.
TEST(AuthError, BecomesAFailureWithItsMessageAndNothingElse) {
  struct Case {
    AuthError error;
    std::string_view code;
    ExitKind kind;
    bool retryable;
  };
  const Case cases[] = {
      {AuthError::SignedOut{"default", SignedOutReason::ended}, "AUTHENTICATION_REQUIRED", ExitKind::sign_in,
       false},
      {AuthError::Store{StoreKind::file, "x"}, "CREDENTIAL_STORE_UNAVAILABLE", ExitKind::failure, false},
      {AuthError::Invalid{"issuer", "x"}, "INVALID_INPUT", ExitKind::usage, false},
      {AuthError::Unexpected{"x"}, "PROTOCOL_ERROR", ExitKind::failure, false},
      {AuthError::Denied{}, "AUTHENTICATION_REQUIRED", ExitKind::sign_in, false},
      {AuthError::TimedOut{}, "AUTHENTICATION_REQUIRED", ExitKind::sign_in, false},
      {AuthError::Unreachable{"x"}, "NETWORK_UNAVAILABLE", ExitKind::unavailable, true},
  };
  for (const auto& c : cases) {
    // The message is taken from the error itself, so this test checks the code and the other
    // fields of the failure, not the wording.
    const std::string message = c.error.message();
    const Failure failure = to_failure(c.error);
    // Equal to a failure with no field problems, candidates, request id, address or wait.
    EXPECT_EQ(failure, test::expected_failure(std::string(c.code), message, c.kind, c.retryable)) << message;
  }
}

}  // namespace
}  // namespace quenlor
