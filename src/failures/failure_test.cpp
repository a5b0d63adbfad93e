/*
 * Checks that a `Failure` takes its kind and retryable flag from its code's row, that service
 * codes go through the service's rules alone, and that the helpers fill their fields. A failure
 * built from a code alone must leave every detail empty. The two `with_candidates` overloads must
 * agree.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "failures/failure.h"

namespace quenlor {
namespace {

TEST(Failure, TakesItsKindAndRetryableFromItsCodesRow) {
  struct Case {
    Failure failure;
    const char* code;
    ExitKind kind;
    bool retryable;
  };
  // Codes from both tables are accepted by `FailureCode`, and each failure carries the class of
  // its row.
  const Case cases[] = {
      {Failure("PROTOCOL_ERROR", "m"), "PROTOCOL_ERROR", ExitKind::failure, false},  // the program's table
      {Failure("NETWORK_UNAVAILABLE", "m"), "NETWORK_UNAVAILABLE", ExitKind::unavailable, true},
      {Failure("APPROVAL_PENDING", "m"), "APPROVAL_PENDING", ExitKind::pending_approval, false},
      {Failure("NOT_FOUND", "m"), "NOT_FOUND", ExitKind::not_found, false},  // the service's table
      {Failure("RATE_LIMITED", "m"), "RATE_LIMITED", ExitKind::rate_limited, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.failure.code, c.code);
    EXPECT_EQ(c.failure.kind, c.kind) << c.code;
    EXPECT_EQ(c.failure.retryable, c.retryable) << c.code;
  }

  // A failure built from a code and a message has no retry delay, fields, candidates, request id
  // or docs link.
  const Failure failure("PROTOCOL_ERROR", "Quenlor sent an answer the client can't read.");
  EXPECT_EQ(failure.message, "Quenlor sent an answer the client can't read.");
  EXPECT_EQ(failure.retry_after, std::nullopt);
  EXPECT_TRUE(failure.fields.empty());
  EXPECT_TRUE(failure.candidates.empty());
  EXPECT_EQ(failure.request_id, std::nullopt);
  EXPECT_EQ(failure.docs_url, std::nullopt);
}

// The service's code is read by the service's rules alone: its table, then the status.
TEST(Failure, FromServiceClassifiesTheServicesCode) {
  struct Case {
    const char* code;
    std::optional<std::uint16_t> status;
    ExitKind kind;
    bool retryable;
  };
  // BUSY keeps conflict, retryable, even under 500. HTTP_404 misses the table, so 404 decides.
  // CANCELLED from the service is failure because the program's own table is not consulted.
  const Case cases[] = {
      {"BUSY", std::nullopt, ExitKind::conflict, true},
      {"BUSY", 500, ExitKind::conflict, true},
      {"HTTP_404", 404, ExitKind::not_found, false},
      {"SOMETHING_NEW", std::nullopt, ExitKind::failure, false},
      {"SOMETHING_NEW", 503, ExitKind::unavailable, true},
      {"CANCELLED", std::nullopt, ExitKind::failure, false},  // the program's own code, from outside
  };
  for (const auto& c : cases) {
    const Failure failure = Failure::from_service(c.code, "said", c.status);
    EXPECT_EQ(failure.code, c.code);
    EXPECT_EQ(failure.message, "said");
    EXPECT_EQ(failure.kind, c.kind) << c.code;
    EXPECT_EQ(failure.retryable, c.retryable) << c.code;
  }
}

TEST(Failure, MissingInputsNamesEveryField) {
  // Names are joined with ", ", giving "clients.createClient needs name, kind."; MISSING_INPUT's
  // row makes the failure usage, not retryable.
  const Failure failure = Failure::missing_inputs("clients.createClient", {"name", "kind"});
  EXPECT_EQ(failure.code, "MISSING_INPUT");
  EXPECT_EQ(failure.message, "clients.createClient needs name, kind.");
  EXPECT_EQ(failure.kind, ExitKind::usage);
  EXPECT_FALSE(failure.retryable);
  const std::vector<FieldError> expected = {
      {"name", "missing", "Required.", {}},
      {"kind", "missing", "Required.", {}},
  };
  EXPECT_EQ(failure.fields, expected);
}

TEST(Failure, WithCandidatesReplacesOnlyTheCandidates) {
  // A request id, a field and an old candidate are set so the test can show that only the
  // candidates change.
  Failure failure("AMBIGUOUS_REFERENCE", "Which client?");
  failure.request_id = "r";
  failure.fields.push_back({"clientId", "invalid_value", "Ambiguous.", {}});
  failure.candidates.push_back({"old", "Old"});

  const std::vector<Candidate> list = {{"c1", "Acme Ltd"}, {"c2", "Acme Inc"}};
  // The const& overload: `failure` keeps its single old candidate.
  const Failure copied = failure.with_candidates(list);
  EXPECT_EQ(copied.candidates, list);
  EXPECT_EQ(failure.candidates.size(), 1u);  // the original is untouched

  // The rvalue overload must produce a failure equal to the copied one, with the request id and
  // the field carried over.
  Failure moved = std::move(failure).with_candidates(list);
  Failure expected = copied;
  EXPECT_EQ(moved, expected);
  EXPECT_EQ(moved.request_id, "r");
  EXPECT_EQ(moved.fields.size(), 1u);
}

}  // namespace
}  // namespace quenlor
