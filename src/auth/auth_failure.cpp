#include "auth/auth_failure.h"

namespace quenlor {
namespace {

struct CodeOf {
  FailureCode operator()(const AuthError::SignedOut&) const { return "AUTHENTICATION_REQUIRED"; }
  FailureCode operator()(const AuthError::Store&) const { return "CREDENTIAL_STORE_UNAVAILABLE"; }
  FailureCode operator()(const AuthError::Invalid&) const { return "INVALID_INPUT"; }
  FailureCode operator()(const AuthError::Unexpected&) const { return "PROTOCOL_ERROR"; }
  FailureCode operator()(const AuthError::Denied&) const { return "AUTHENTICATION_REQUIRED"; }
  FailureCode operator()(const AuthError::TimedOut&) const { return "AUTHENTICATION_REQUIRED"; }
  // Retryable: only an unreachable sign-in server may answer if asked again.
  FailureCode operator()(const AuthError::Unreachable&) const { return "NETWORK_UNAVAILABLE"; }
  // Nothing the service or the person did: the failure of this computer's installation.
  FailureCode operator()(const AuthError::Installation&) const { return "PROTOCOL_ERROR"; }
};

}  // namespace

Failure to_failure(AuthError error) { return Failure(std::visit(CodeOf{}, error.get()), error.message()); }

}  // namespace quenlor
