// Where a sign-in error leaves this library: it becomes the program's one failure record.

#include "auth/auth_error.h"
#include "output/error.h"

namespace quenlor {

Failure Failure::from_auth_error(AuthError error) {
  struct Row {
    std::string_view code;
    ExitKind kind;
    bool retryable;
  };
  struct Visitor {
    Row operator()(const AuthError::SignedOut&) const {
      return {"AUTHENTICATION_REQUIRED", ExitKind::sign_in, false};
    }
    Row operator()(const AuthError::Store&) const {
      return {"CREDENTIAL_STORE_UNAVAILABLE", ExitKind::failure, false};
    }
    Row operator()(const AuthError::Invalid&) const {
      return {"INVALID_INPUT", ExitKind::usage, false};
    }
    Row operator()(const AuthError::Unexpected&) const {
      return {"PROTOCOL_ERROR", ExitKind::failure, false};
    }
    Row operator()(const AuthError::Denied&) const {
      return {"AUTHENTICATION_REQUIRED", ExitKind::sign_in, false};
    }
    Row operator()(const AuthError::TimedOut&) const {
      return {"AUTHENTICATION_REQUIRED", ExitKind::sign_in, false};
    }
    // Only an unreachable sign-in server may answer if asked again.
    Row operator()(const AuthError::Unreachable&) const {
      return {"NETWORK_UNAVAILABLE", ExitKind::unavailable, true};
    }
    // Nothing the service or the person did: the failure of this computer's installation.
    Row operator()(const AuthError::Installation&) const {
      return {"PROTOCOL_ERROR", ExitKind::failure, false};
    }
  };
  const Row row = std::visit(Visitor{}, error.get());
  return Failure(std::string(row.code), error.message(), row.kind, row.retryable);
}

}  // namespace quenlor
