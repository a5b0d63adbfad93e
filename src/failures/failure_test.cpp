#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "failures/failure.h"

namespace quenlor {
namespace {

TEST(Failure, NewCarriesOnlyTheFourValues) {
  const Failure failure("PROTOCOL_ERROR", "Quenlor sent an answer the client can't read.",
                        ExitKind::failure, false);
  EXPECT_EQ(failure.code, "PROTOCOL_ERROR");
  EXPECT_EQ(failure.message, "Quenlor sent an answer the client can't read.");
  EXPECT_EQ(failure.kind, ExitKind::failure);
  EXPECT_FALSE(failure.retryable);
  EXPECT_EQ(failure.retry_after, std::nullopt);
  EXPECT_TRUE(failure.fields.empty());
  EXPECT_TRUE(failure.candidates.empty());
  EXPECT_EQ(failure.request_id, std::nullopt);
  EXPECT_EQ(failure.docs_url, std::nullopt);
}

TEST(Failure, MissingInputsNamesEveryField) {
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
  Failure failure("AMBIGUOUS_REFERENCE", "Which client?", ExitKind::not_found, false);
  failure.request_id = "r";
  failure.fields.push_back({"clientId", "invalid_value", "Ambiguous.", {}});
  failure.candidates.push_back({"old", "Old"});

  const std::vector<Candidate> list = {{"c1", "Acme Ltd"}, {"c2", "Acme Inc"}};
  const Failure copied = failure.with_candidates(list);
  EXPECT_EQ(copied.candidates, list);
  EXPECT_EQ(failure.candidates.size(), 1u);  // the original is untouched

  Failure moved = std::move(failure).with_candidates(list);
  Failure expected = copied;
  EXPECT_EQ(moved, expected);
  EXPECT_EQ(moved.request_id, "r");
  EXPECT_EQ(moved.fields.size(), 1u);
}

}  // namespace
}  // namespace quenlor
