#pragma once
// Where a sign-in error leaves this library: it becomes the program's one failure record.

#include "auth/auth_error.h"
#include "failures/failure.h"

namespace quenlor {

// The failure of a sign-in error: its message under the code of its case.
Failure to_failure(AuthError error);

}  // namespace quenlor
