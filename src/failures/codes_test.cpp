/*
 * Checks how failure codes map to an exit kind and a retryable flag, and how each kind maps to its
 * exit status and word. Tables of codes, grouped by the class each must land in, drive loops that
 * compare every answer with `Classification{kind, retryable}`. For a service answer, `classify`
 * looks the code up in the service's table (`lookup`) and falls back to the HTTP status only when
 * the table has no entry. `classify_status` answers from the status alone. `classify_own` answers
 * for the program's own codes and is never consulted for service answers.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "failures/codes.h"

namespace quenlor::error {
namespace {

// Codes that share one kind and one retryable flag, so one row checks many codes; `conflict` has
// two rows because some conflicts are retryable and others are not.
struct CodeClass {
  ExitKind kind;
  bool retryable;
  std::vector<std::string> codes;
};

// The service's codes as the service documents them, by the class each must land in.
const std::vector<CodeClass> known_codes = {
    {ExitKind::usage,
     false,
     {"BAD_REQUEST",
      "CORS_DENIED",
      "FILE_TOO_LARGE",
      "IDEMPOTENCY_DISABLED",
      "IDEMPOTENCY_KEY_INVALID",
      "IDEMPOTENCY_KEY_REQUIRED",
      "INFECTED",
      "INVALID",
      "INVALID_CURSOR",
      "INVALID_INPUT",
      "INVITATION_INVALID",
      "LIMIT",
      "MALFORMED_BODY",
      "PAYLOAD_TOO_LARGE",
      "RULE_VIOLATED",
      "UNPROCESSABLE_CONTENT",
      "UNSUPPORTED_MEDIA_TYPE",
      "UNSUPPORTED_TYPE",
      "VALIDATION",
      "VALIDATION_FAILED"}},
    {ExitKind::not_found, false, {"INVITATION_EXPIRED", "NOT_FOUND"}},
    {ExitKind::sign_in,
     false,
     {"FRESH_SIGN_IN_REQUIRED", "INVALID_CREDENTIAL", "STAFF_SESSION_REQUIRED", "UNAUTHENTICATED",
      "UNAUTHORIZED"}},
    {ExitKind::denied,
     false,
     {"AUTHZ_DENIED", "CREDENTIAL_OPERATION_DENIED", "CREDENTIAL_SELF_MANAGEMENT_DENIED", "CSRF_ORIGIN_MISMATCH",
      "DISABLED", "FORBIDDEN", "TENANT_MISMATCH"}},
    {ExitKind::conflict, true, {"ATTACHMENT_NOT_CLEAN", "BUSY", "IDEMPOTENCY_IN_PROGRESS", "NOT_SCANNED"}},
    {ExitKind::conflict,
     false,
     {"BOOKING_OUTCOME_UNKNOWN", "BOOKING_REJECTED", "CONFLICT", "CONVERSATION_CLOSED", "DUPLICATE_NAME",
      "IDEMPOTENCY_KEY_REUSED", "OUTCOME_UNKNOWN", "REVISION_STALE", "SLOT_UNAVAILABLE"}},
    {ExitKind::rate_limited, true, {"RATE_LIMITED", "TOO_MANY_REQUESTS"}},
    {ExitKind::unavailable,
     true,
     {"AUTHZ_UNAVAILABLE", "BAD_GATEWAY", "EXTERNAL_SERVICE_ERROR", "GATEWAY_TIMEOUT", "PROVIDER_UNAVAILABLE",
      "SERVICE_UNAVAILABLE", "STORAGE"}},
    {ExitKind::failure,
     false,
     {"INTERNAL_SERVER_ERROR", "OUTPUT_INVALID", "OUTPUT_NOT_SERIALIZABLE", "OUTPUT_TOO_LARGE", "REQUEST_FAILED"}},
};

// Each service code is tried with no status, with a success status and with 503; the same class
// every time shows that a table entry wins over the status, and `lookup` must give that class
// directly.
TEST(Classify, EveryKnownCodeGetsItsClassWhateverTheStatus) {
  for (const auto& group : known_codes) {
    for (const auto& code : group.codes) {
      const Classification expected{group.kind, group.retryable};
      EXPECT_EQ(classify(code, std::nullopt), expected) << code;
      EXPECT_EQ(classify(code, 200), expected) << code;  // a table match beats the status
      EXPECT_EQ(classify(code, 503), expected) << code;
      EXPECT_EQ(lookup(code), expected) << code;
    }
  }
}

// The codes the program gives its own failures, by the class each must land in.
const std::vector<CodeClass> own_codes = {
    {ExitKind::usage, false, {"INVALID_INPUT", "MISSING_INPUT", "UNKNOWN_COMMAND", "UNKNOWN_FLAG"}},
    {ExitKind::not_found, false, {"AMBIGUOUS_REFERENCE", "NOT_FOUND"}},
    {ExitKind::sign_in, false, {"AUTHENTICATION_REQUIRED"}},
    {ExitKind::denied, false, {"APPROVAL_DECLINED", "APPROVAL_UNAVAILABLE"}},
    {ExitKind::conflict, false, {"APPROVAL_EXPIRED"}},
    {ExitKind::pending_approval, false, {"APPROVAL_PENDING"}},
    {ExitKind::rate_limited, true, {"RATE_LIMITED"}},
    {ExitKind::unavailable, true, {"NETWORK_UNAVAILABLE", "SERVICE_UNAVAILABLE"}},
    {ExitKind::cancelled, false, {"CANCELLED"}},
    {ExitKind::failure, false, {"CREDENTIAL_STORE_UNAVAILABLE", "PROTOCOL_ERROR"}},
};

// INVALID_INPUT, NOT_FOUND, RATE_LIMITED and SERVICE_UNAVAILABLE appear in both tables with the
// same class, so a failure under one of them reads alike from either side.
TEST(Classify, EveryOwnCodeGetsItsClass) {
  for (const auto& group : own_codes) {
    for (const auto& code : group.codes) {
      EXPECT_EQ(classify_own(code), (Classification{group.kind, group.retryable})) << code;
    }
  }
}

// The program's own codes are not the service's: a service answer under one of them is read by
// the service's rules, the table and then the status.
TEST(Classify, ServiceAnswersIgnoreTheProgramsOwnCodes) {
  // For every row of `program_codes` the service's table has no entry, so with no status the
  // answer is failure, not retryable, and with 404 the status alone makes it not_found.
  for (const CodeRow& row : program_codes) {
    EXPECT_EQ(lookup(row.code), std::nullopt) << row.code;
    EXPECT_EQ(classify(row.code, std::nullopt), (Classification{ExitKind::failure, false})) << row.code;
    EXPECT_EQ(classify(row.code, 404), (Classification{ExitKind::not_found, false})) << row.code;
  }
  // An unknown code has no row, and matching is case-sensitive: "cancelled" does not find
  // CANCELLED.
  EXPECT_EQ(classify_own("SOMETHING_NEW"), std::nullopt);
  EXPECT_EQ(classify_own("cancelled"), std::nullopt);
}

TEST(Classify, CodesMatchOnlyByteForByte) {
  // Case, surrounding spaces, a trailing newline, the empty string and the HTTP_ form all miss the
  // table, so with no status each one ends as failure, not retryable.
  for (const char* near_miss : {"busy", "Busy", " BUSY", "BUSY ", "NOT_FOUND\n", "", "HTTP_404"}) {
    EXPECT_EQ(lookup(near_miss), std::nullopt) << near_miss;
    EXPECT_EQ(classify(near_miss, std::nullopt), (Classification{ExitKind::failure, false}));
  }
  // Unknown to the table, so the status decides.
  EXPECT_EQ(classify("busy", 503), (Classification{ExitKind::unavailable, true}));
  // NOT_FOUND is in the table, so it stays not_found even though 500 alone would give failure;
  // "busy" above misses the table, so its 503 decides.
  EXPECT_EQ(classify("NOT_FOUND", 500), (Classification{ExitKind::not_found, false}));
}

TEST(Classify, UnknownCodeFallsBackToTheStatus) {
  struct Case {
    std::uint16_t status;
    ExitKind kind;
    bool retryable;
  };
  // 400, 405, 413, 415 and 422 give usage; 404 and 410 give not_found; 409 and 412 give conflict.
  // Only 429 and 502 to 504 are retryable. Every other status, including 500, 501, 1xx, 2xx, 3xx,
  // 0 and 65535, gives failure.
  const Case cases[] = {
      {400, ExitKind::usage, false},      {405, ExitKind::usage, false},      {413, ExitKind::usage, false},
      {415, ExitKind::usage, false},      {422, ExitKind::usage, false},      {401, ExitKind::sign_in, false},
      {403, ExitKind::denied, false},     {404, ExitKind::not_found, false},  {410, ExitKind::not_found, false},
      {409, ExitKind::conflict, false},   {412, ExitKind::conflict, false},   {429, ExitKind::rate_limited, true},
      {502, ExitKind::unavailable, true}, {503, ExitKind::unavailable, true}, {504, ExitKind::unavailable, true},
      {418, ExitKind::failure, false},    {402, ExitKind::failure, false},    {500, ExitKind::failure, false},
      {501, ExitKind::failure, false},    {505, ExitKind::failure, false},    {599, ExitKind::failure, false},
      {100, ExitKind::failure, false},    {200, ExitKind::failure, false},    {302, ExitKind::failure, false},
      {0, ExitKind::failure, false},      {65535, ExitKind::failure, false},
  };
  for (const auto& c : cases) {
    // An unknown code must give exactly what `classify_status` gives for the same status.
    EXPECT_EQ(classify("SOMETHING_NEW", c.status), (Classification{c.kind, c.retryable})) << c.status;
    EXPECT_EQ(classify_status(c.status), (Classification{c.kind, c.retryable})) << c.status;
  }
}

TEST(ExitKinds, StatusAndWordOfEveryKind) {
  struct Case {
    ExitKind kind;
    int status;
    const char* word;
  };
  const Case cases[] = {
      {ExitKind::ok, 0, "ok"},
      {ExitKind::failure, 1, "failure"},
      {ExitKind::usage, 2, "usage"},
      {ExitKind::not_found, 3, "not_found"},
      {ExitKind::sign_in, 4, "sign_in"},
      {ExitKind::denied, 5, "denied"},
      {ExitKind::conflict, 6, "conflict"},
      {ExitKind::pending_approval, 7, "pending_approval"},
      {ExitKind::rate_limited, 8, "rate_limited"},
      {ExitKind::unavailable, 9, "unavailable"},
      {ExitKind::cancelled, 130, "cancelled"},
  };
  // The statuses follow the enum's values 0 to 9, except cancelled, whose value is 10 but whose
  // status is 130.
  for (const auto& c : cases) {
    EXPECT_EQ(exit_status(c.kind), c.status) << c.word;
    EXPECT_EQ(kind_word(c.kind), c.word);
  }
}

}  // namespace
}  // namespace quenlor::error
