/*
 * Maps failures to exit kinds. A fixed table of the service's error codes, each with its kind and
 * whether retrying may help, is searched first; the HTTP status decides when no row matches. Two
 * small arrays indexed by the ExitKind value give each kind's exit status and word, so their order
 * must follow the enum's declared values.
 */
#include <array>

#include "output/error.h"

namespace quenlor::error {

namespace {

// One table row. The code is compared byte for byte, so case matters.
struct CodeRow {
  std::string_view code;
  ExitKind kind;
  bool retryable;
};

// Short local names that keep each table row on one line.
constexpr ExitKind usage = ExitKind::usage;
constexpr ExitKind not_found = ExitKind::not_found;
constexpr ExitKind sign_in = ExitKind::sign_in;
constexpr ExitKind denied = ExitKind::denied;
constexpr ExitKind conflict = ExitKind::conflict;
constexpr ExitKind rate_limited = ExitKind::rate_limited;
constexpr ExitKind unavailable = ExitKind::unavailable;
constexpr ExitKind failure = ExitKind::failure;

// The service's error codes that the client knows. Codes are unique, so the order of the rows
// does not matter.
constexpr std::array<CodeRow, 61> service_codes{{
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

}  // namespace

// Only the listed statuses get a specific kind, and only 429 and 502 to 504 are retryable. Every
// other status, such as 500 or 418, falls to failure, not retryable.
Classification classify_status(std::uint16_t status) {
  switch (status) {
    case 400: case 405: case 413: case 415: case 422: return {usage, false};
    case 401: return {sign_in, false};
    case 403: return {denied, false};
    case 404: case 410: return {not_found, false};
    case 409: case 412: return {conflict, false};
    case 429: return {rate_limited, true};
    case 502: case 503: case 504: return {unavailable, true};
    default: return {failure, false};
  }
}

int exit_status(ExitKind kind) {
  // The index is the kind's value, 0 to 10. So ok gives 0 and cancelled, value 10, gives 130;
  // every other kind's status equals its value.
  static constexpr std::array<std::uint8_t, 11> statuses{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 130};
  return statuses[static_cast<std::size_t>(kind)];
}

std::string_view kind_word(ExitKind kind) {
  // Same order as ExitKind's values, so a new kind must go into both arrays at the same index.
  static constexpr std::array<std::string_view, 11> words{
      "ok",       "failure",          "usage",        "not_found",   "sign_in",  "denied",
      "conflict", "pending_approval", "rate_limited", "unavailable", "cancelled"};
  return words[static_cast<std::size_t>(kind)];
}

std::optional<Classification> lookup(std::string_view code) {
  // A linear scan of the table; the matching row's kind and retry flag are returned together.
  for (const CodeRow& row : service_codes) {
    if (row.code == code) return Classification{row.kind, row.retryable};
  }
  return std::nullopt;
}

Classification classify(std::string_view code, std::optional<std::uint16_t> status) {
  // Example: code NOT_FOUND with status 500 gives not_found from the table. SLOW_DOWN with 429
  // finds no row and gets rate_limited, retryable, from the status.
  if (auto row = lookup(code)) return *row;
  if (!status) return {failure, false};
  return classify_status(*status);
}

}  // namespace quenlor::error
