// `approvals list`, `approvals get` and `activity list`: one GET each for a person, the table of
// requests, and an agent's sign-in refused before anything is sent.

#include <gtest/gtest.h>

#include "auth/store.h"
#include "cli/approvals/lists.h"
#include "command_fixture.h"
#include "json/writer.h"

namespace quenlor::cli::approvals {
namespace {

using test::parse;

using test::CommandTest;
using test::Ran;
using test::Reply;

// A fixture with nothing of its own: the scripted service, run() and the request log all come from
// CommandTest.
class Lists : public CommandTest {};

// Three requests, from full to bare: the first fills every column, the second has only an
// operation id and a stepUp of fresh_sign_in, and the third has only an id, so the table has to
// fall back for each missing field.
constexpr std::string_view waiting = R"({"data":{"requests":[
  {"id":"ap_1","operation":{"id":"billing.sendInvoice","name":"Send an invoice","risk":"high_risk"},
   "applicationName":"Claude","stepUp":"none","expiresAt":"2026-01-01T00:00:00Z","input":{"x":1}},
  {"id":"ap_2","operation":{"id":"clients.createClient"},"stepUp":"fresh_sign_in"},
  {"id":"ap_3"}]}})";

TEST_F(Lists, RequestsAreATableForPeopleAndTheAnswerOtherwise) {
  service.script("GET", "/api/v1/agent-access/me/approval-requests", Reply::json(200, std::string(waiting)));
  Ran ran = run({"approvals", "list"}, {.format = Format::table});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  // Traced from the rows: ap_1's action is its operation's name and its stepUp of none shows as
  // keypress. ap_2 has no name, so its operation id stands in, and fresh_sign_in shows as "confirm
  // it's you". ap_3 has no stepUp at all and shows the same check. Every missing text is an em
  // dash.
  EXPECT_EQ(ran.out,
            "ID    ACTION                APP     RISK       CHECK             EXPIRES\n"
            "ap_1  Send an invoice       Claude  high_risk  keypress          2026-01-01T00:00:00Z\n"
            "ap_2  clients.createClient  \u2014       \u2014          confirm it's you  \u2014\n"
            "ap_3  \u2014                     \u2014       \u2014          confirm it's you  \u2014\n");
  // The hint goes to stderr in table form only; the JSON run below expects stderr to stay empty.
  EXPECT_EQ(ran.err,
            "Approve with `quenlor approvals approve <id>`, or see the exact input with `quenlor "
            "approvals get <id>`.\n");

  // Scripted again because the second run sends its own GET.
  service.script("GET", "/api/v1/agent-access/me/approval-requests", Reply::json(200, std::string(waiting)));
  ran = run({"approvals", "list"});
  // Outside table form, stdout is the service's whole answer written back out through
  // json::to_text, not the rows.
  EXPECT_EQ(ran.out, json::to_text(parse(waiting)) + "\n") << "the whole answer";
  EXPECT_EQ(ran.err, "");
}

TEST_F(Lists, NothingWaiting) {
  service.script("GET", "/api/v1/agent-access/me/approval-requests",
                 Reply::json(200, R"({"data":{"requests":[]}})"));
  Ran ran = run({"approvals", "list"}, {.format = Format::table});
  // An empty list in table form is one sentence on stdout, with no approve hint on stderr.
  EXPECT_EQ(ran.out, "Nothing is waiting for your approval.\n");
  EXPECT_EQ(ran.err, "");
}

TEST_F(Lists, OneRequestByItsId) {
  service.script("GET", "/api/v1/agent-access/me/approval-requests/ap_1",
                 Reply::json(200, R"({"data":{"id":"ap_1","input":{"amount":5}}})"));
  Ran ran = run({"approvals", "get", "ap_1"}, {.format = Format::table});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  // In table form the nested input shows as a dotted key, input.amount, on its own row.
  EXPECT_EQ(ran.out, "id     ap_1\ninput.amount  5\n");

  // An id with a space is refused as INVALID_INPUT before sending; the request log still holds
  // only the first run's GET.
  ran = run({"approvals", "get", "a b"});
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().code, "INVALID_INPUT");
  EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(Lists, ActivityPagesWithACursor) {
  service.script("GET", "/api/v1/agent-access/activity",
                 Reply::json(200, R"({"data":[{"id":"e1","operation":"clients.listClients"}],)"
                                  R"("page":{"nextCursor":"n2"}})"));
  Ran ran = run({"activity", "list", "--cursor", "abc"}, {.format = Format::table});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  // The cursor for the next page comes from page.nextCursor and is offered after a blank line.
  EXPECT_EQ(ran.out, "ID  OPERATION\ne1  clients.listClients\n\nMore: add --cursor n2\n")
      << "activity list takes no --all, so the line offers none";
  // The given cursor travels as the cursor query parameter of the one GET.
  EXPECT_EQ(service.requests()[0].target, "/api/v1/agent-access/activity?cursor=abc");
}

TEST_F(Lists, AnAgentIsRefusedBeforeAnythingIsSent) {
  const Issuer issuer = Issuer::parse(service.url()).value();
  // An agent credential is saved to the file store under the profile "agent", and the config names
  // that profile with kind agent, so each command below runs on an agent's sign-in.
  auto credential =
      Credential::create(CredentialKind::agent, issuer, service.url("/api/mcp"), SecretText("a")).value();
  ASSERT_TRUE(
      store::open(StoreKind::file, dir()).value()->save(ProfileKey::create(issuer, "agent").value(), credential));
  const std::string config =
      fmt::format(R"({{"profiles":{{"{}#agent":{{"store":"file","kind":"agent"}}}}}})", service.url());
  // All three commands must refuse in the same way: code APPROVAL_UNAVAILABLE and a denied exit.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"approvals", "list"}, {"approvals", "get", "ap_1"}, {"activity", "list"}}) {
    Ran ran = run(words, {.env = {}, .config = config});
    ASSERT_FALSE(ran.result);
    EXPECT_EQ(ran.result.error().code, "APPROVAL_UNAVAILABLE");
    EXPECT_EQ(ran.result.error().kind, ExitKind::denied);
  }
  // Across the three runs, not one request reached the service.
  EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace quenlor::cli::approvals
