/*
 * Checks which ids pass check_id and what the refusal shows for each bad one. Also checks that
 * `require_person` lets person and token sign-ins through but refuses an agent's without
 * contacting the service.
 */
#include "cli/approvals/approval_id.h"

#include <gtest/gtest.h>

#include "approvals_fixture.h"
#include "expected_failure.h"

namespace quenlor::cli::approvals {
namespace {

TEST(ApprovalId, TheCharactersAndLengthsOfAnId) {
  for (std::string_view id : {"a", "apr_01HZX-9", "A-Z_a-z_0-9"}) EXPECT_EQ(check_id(id), id);
  // 64 characters is the longest id accepted; the 65-character case below is refused.
  EXPECT_TRUE(check_id(std::string(64, 'x')));

  struct Case {
    std::string id;
    std::string_view shown;
  };
  // An empty `shown` means only the code, kind and fields are compared, as for the 65-character
  // id. The other entries show debug_quote's output: tab, quote and backslash escaped, UTF-8 bytes
  // kept.
  const Case cases[] = {
      {"", R"("")"},         {std::string(65, 'x'), ""}, {"a.b", R"("a.b")"},
      {"a b", R"("a b")"},   {"a!", R"("a!")"},          {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"a\tb", R"("a\tb")"}, {"q\"\\", R"("q\"\\")"},    {"../x", R"("../x")"},
  };
  for (const auto& c : cases) {
    const auto checked = check_id(c.id);
    ASSERT_FALSE(checked) << c.id;
    EXPECT_EQ(checked.error().code, "INVALID_INPUT");
    EXPECT_EQ(checked.error().kind, ExitKind::usage);
    EXPECT_TRUE(checked.error().fields.empty());
    if (!c.shown.empty()) {
      EXPECT_EQ(checked.error().message, std::string(c.shown) + " isn't an approval id.");
    }
  }
}

class PersonOnly : public test::ApprovalsTest {};

TEST_F(PersonOnly, AnAgentsSignInIsRefused) {
  EXPECT_TRUE(require_person(executor_for(stored_session(CredentialKind::person))));
  // A token sign-in also counts as the REST channel, so it passes.
  EXPECT_TRUE(require_person(executor_for(token_session())));
  const auto agent = require_person(executor_for(stored_session(CredentialKind::agent)));
  ASSERT_FALSE(agent);
  EXPECT_EQ(agent.error(),
            test::expected_failure("APPROVAL_UNAVAILABLE",
                                   "An agent can't see or decide approval requests. A person approves at the "
                                   "request's approve_url, or in Quenlor under Agents \u203a Needs review. To "
                                   "wait for their decision, run `quenlor approvals wait <approval_id>`.",
                                   ExitKind::denied, false));
  // None of the three checks sent a request.
  EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace quenlor::cli::approvals
