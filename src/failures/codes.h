#pragma once
// The failure codes and what they mean: the service's codes, the program's own codes, and the
// classification of a code into an exit kind and whether repeating the request may succeed.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "failures/exit_kind.h"

namespace quenlor::error {

struct Classification {
  ExitKind kind;
  bool retryable;  // repeating the request unchanged may succeed

  bool operator==(const Classification&) const = default;
};

struct CodeRow {
  std::string_view code;
  ExitKind kind;
  bool retryable;
};

// The tables name the kinds without their enum's name.
namespace tables {
using enum ExitKind;

// The service's error codes that the client knows. Codes are unique, so the order of the rows
// does not matter.
inline constexpr std::array<CodeRow, 61> service_codes{{
    {"BAD_REQUEST", usage, false},
    {"CORS_DENIED", usage, false},
    {"FILE_TOO_LARGE", usage, false},
    {"IDEMPOTENCY_DISABLED", usage, false},
    {"IDEMPOTENCY_KEY_INVALID", usage, false},
    {"IDEMPOTENCY_KEY_REQUIRED", usage, false},
    {"INFECTED", usage, false},
    {"INVALID", usage, false},
    {"INVALID_CURSOR", usage, false},
    {"INVALID_INPUT", usage, false},
    {"INVITATION_INVALID", usage, false},
    {"LIMIT", usage, false},
    {"MALFORMED_BODY", usage, false},
    {"PAYLOAD_TOO_LARGE", usage, false},
    {"RULE_VIOLATED", usage, false},
    {"UNPROCESSABLE_CONTENT", usage, false},
    {"UNSUPPORTED_MEDIA_TYPE", usage, false},
    {"UNSUPPORTED_TYPE", usage, false},
    {"VALIDATION", usage, false},
    {"VALIDATION_FAILED", usage, false},

    {"INVITATION_EXPIRED", not_found, false},
    {"NOT_FOUND", not_found, false},

    {"FRESH_SIGN_IN_REQUIRED", sign_in, false},
    {"INVALID_CREDENTIAL", sign_in, false},
    {"STAFF_SESSION_REQUIRED", sign_in, false},
    {"UNAUTHENTICATED", sign_in, false},
    {"UNAUTHORIZED", sign_in, false},

    {"AUTHZ_DENIED", denied, false},
    {"CREDENTIAL_OPERATION_DENIED", denied, false},
    {"CREDENTIAL_SELF_MANAGEMENT_DENIED", denied, false},
    {"CSRF_ORIGIN_MISMATCH", denied, false},
    {"DISABLED", denied, false},
    {"FORBIDDEN", denied, false},
    {"TENANT_MISMATCH", denied, false},

    {"ATTACHMENT_NOT_CLEAN", conflict, true},
    {"BUSY", conflict, true},
    {"IDEMPOTENCY_IN_PROGRESS", conflict, true},
    {"NOT_SCANNED", conflict, true},

    {"BOOKING_OUTCOME_UNKNOWN", conflict, false},
    {"BOOKING_REJECTED", conflict, false},
    {"CONFLICT", conflict, false},
    {"CONVERSATION_CLOSED", conflict, false},
    {"DUPLICATE_NAME", conflict, false},
    {"IDEMPOTENCY_KEY_REUSED", conflict, false},
    {"OUTCOME_UNKNOWN", conflict, false},
    {"REVISION_STALE", conflict, false},
    {"SLOT_UNAVAILABLE", conflict, false},

    {"RATE_LIMITED", rate_limited, true},
    {"TOO_MANY_REQUESTS", rate_limited, true},

    {"AUTHZ_UNAVAILABLE", unavailable, true},
    {"BAD_GATEWAY", unavailable, true},
    {"EXTERNAL_SERVICE_ERROR", unavailable, true},
    {"GATEWAY_TIMEOUT", unavailable, true},
    {"PROVIDER_UNAVAILABLE", unavailable, true},
    {"SERVICE_UNAVAILABLE", unavailable, true},
    {"STORAGE", unavailable, true},

    {"INTERNAL_SERVER_ERROR", failure, false},
    {"OUTPUT_INVALID", failure, false},
    {"OUTPUT_NOT_SERIALIZABLE", failure, false},
    {"OUTPUT_TOO_LARGE", failure, false},
    {"REQUEST_FAILED", failure, false},
}};

// The codes the program gives its own failures that the service's table lacks. A failure the
// program builds with a code of the service's table is classified by that table.
inline constexpr std::array<CodeRow, 13> program_codes{{
    {"MISSING_INPUT", usage, false},
    {"UNKNOWN_COMMAND", usage, false},
    {"UNKNOWN_FLAG", usage, false},

    {"AMBIGUOUS_REFERENCE", not_found, false},

    {"AUTHENTICATION_REQUIRED", sign_in, false},

    {"APPROVAL_DECLINED", denied, false},
    {"APPROVAL_UNAVAILABLE", denied, false},

    // Any approval that ended neither approved nor declined, whatever its own word.
    {"APPROVAL_EXPIRED", conflict, false},

    {"APPROVAL_PENDING", pending_approval, false},

    // Retryable when nothing was sent; the transport clears that when the request may have run.
    {"NETWORK_UNAVAILABLE", unavailable, true},

    {"CANCELLED", cancelled, false},

    {"CREDENTIAL_STORE_UNAVAILABLE", failure, false},
    {"PROTOCOL_ERROR", failure, false},
}};

}  // namespace tables

using tables::program_codes;
using tables::service_codes;

// The row of `table` whose code equals `code` byte for byte, if any.
constexpr std::optional<Classification> find_code(std::span<const CodeRow> table, std::string_view code) {
  for (const CodeRow& row : table) {
    if (row.code == code) return Classification{row.kind, row.retryable};
  }
  return std::nullopt;
}

// A code the program gives its own failure: the program's table, then the service's.
constexpr std::optional<Classification> classify_own(std::string_view code) {
  if (auto row = find_code(program_codes, code)) return row;
  return find_code(service_codes, code);
}

// The row of the service's code table whose code equals `code` byte for byte, if any.
std::optional<Classification> lookup(std::string_view code);

// A code the service gave: the service's code table first (a match ignores the status), then
// the HTTP status; without a match and without a status: failure, not retryable.
Classification classify(std::string_view code, std::optional<std::uint16_t> status);

// The HTTP status alone: 400, 405, 413, 415, 422 usage; 401 sign_in; 403 denied; 404, 410
// not_found; 409, 412 conflict; 429 rate_limited (retryable); 502 to 504 unavailable
// (retryable); anything else failure.
Classification classify_status(std::uint16_t status);

}  // namespace quenlor::error
