// The stored credential record: any text either reads as a credential whose record reads back
// as the same credential, or fails with the one "unreadable" sign-out of the profile.
#include "auth/credential.h"
#include "harness.h"

namespace quenlor::fuzz {

void read_one(std::string_view input) {
  const auto read = Credential::from_record(input, "default");
  if (!read) {
    check(read.error() == AuthError(AuthError::SignedOut{"default", SignedOutReason::unreadable}),
          "a record that doesn't read is the profile's unreadable sign-out");
    return;
  }
  const auto again = Credential::from_record(read->to_record().expose(), "default");
  check(again.has_value(), "a record read back from its own text reads");
  check(*again == *read, "a record read back from its own text is the same credential");
}

}  // namespace quenlor::fuzz
