// Running an operation end to end through the dispatcher against the fake service: the request
// as the service receives it, results printed, client names, risky writes refused or confirmed,
// idempotency keys, every page of a list, and the dry run refused for a person.

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "cli/run/op_run.h"
#include "cli/run/pages.h"
#include "json/writer.h"

namespace quenlor::cli::run {
namespace {

using test::parse;

using test::CommandTest;
using test::Ran;
using test::Reply;

// An id-shaped reference: `clients get` with it is answered from this record's path alone, while a
// name such as "kestro" is first looked up in a listing.
constexpr std::string_view uuid = "3f0c2a6e-1b7d-4c58-9e21-7a4d5b6c8e90";

class OpRun : public CommandTest {
protected:
  // A copy of what the fake service has received so far. It grows across the runs of one test,
  // which is why later runs index past the earlier requests.
  std::vector<test::RecordedRequest> requests() const { return service.requests(); }
};

TEST_F(OpRun, AShortcutCommandSendsItsRequestAndPrintsTheAnswer) {
  service.script("GET", "/api/v1/clients",
                 Reply::json(200, R"({"data":[{"id":"c1","name":"Acme"}],"page":{"nextCursor":null}})"));
  // The flags reach the query in the order shown, with the space in "ac me" written as "+".
  Ran ran = run({"clients", "list", "--q", "ac me", "--limit", "5", "--status", "active"});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  EXPECT_EQ(*ran.result, ExitKind::ok);
  EXPECT_EQ(ran.out, R"({"data":[{"id":"c1","name":"Acme"}],"page":{"nextCursor":null}})"
                     "\n");
  EXPECT_EQ(ran.err, "") << "a read reports no key";

  const auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_EQ(sent[0].target, "/api/v1/clients?q=ac+me&limit=5&status=active");
  EXPECT_EQ(sent[0].header("authorization"), "Bearer tok-1");
  EXPECT_EQ(sent[0].body, "");
}

TEST_F(OpRun, APagingAnswerIsATableForPeopleAndARecordOtherwise) {
  // The record lists name before id, yet the table's first column is ID; the cursor "n2" becomes
  // the More hint below the table.
  service.script("GET", "/api/v1/clients",
                 Reply::json(200, R"({"data":[{"name":"Acme","id":"c1"}],"page":{"nextCursor":"n2"}})"));
  Ran ran = run({"clients", "list"}, {.format = Format::table});
  EXPECT_EQ(ran.out,
            "ID  NAME\n"
            "c1  Acme\n"
            "\n"
            "More: add --cursor n2 (or --all for every page)\n");
  // A single record under "data" is drawn as key and value lines: each key is padded to the
  // longest one ("name", 4 letters), then two spaces follow.
  service.script("GET", fmt::format("/api/v1/clients/{}", uuid),
                 Reply::json(200, R"({"data":{"id":"c1","name":"Acme"}})"));
  ran = run({"clients", "get", std::string(uuid)}, {.format = Format::table});
  EXPECT_EQ(ran.out, "id    c1\nname  Acme\n");
}

TEST_F(OpRun, AClientsNameIsResolvedToItsId) {
  // Two candidates come back. "Kestro Holdings" only contains the name, while "KESTRO" equals
  // "kestro" ignoring ASCII case, so c1 is fetched.
  service.script("GET", "/api/v1/clients",
                 Reply::json(200, R"({"data":[{"id":"c0","name":"Kestro Holdings"},)"
                                  R"({"id":"c1","name":"KESTRO"}]})"));
  service.script("GET", "/api/v1/clients/c1", Reply::json(200, R"({"id":"c1"})"));
  Ran ran = run({"clients", "get", "kestro"});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 2u);
  // The lookup is a listing with the name as q and a limit of 10.
  EXPECT_EQ(sent[0].target, "/api/v1/clients?q=kestro&limit=10");
  EXPECT_EQ(sent[1].target, "/api/v1/clients/c1?") << "the query separator is always written";
}

TEST_F(OpRun, AClientsNameThatIsNotOneClientsFails) {
  struct Case {
    std::string_view listing;
    std::string_view code;
    std::string_view message;
    std::size_t candidates;
  };
  // Two exact matches (kestro and Kestro) are ambiguous, and all 3 records of the listing are
  // offered. A listing without an exact match offers what it has. An empty listing, or one without
  // "data", finds none. Every case fails with the not_found exit.
  for (const Case& c : {
           Case{R"({"data":[{"id":"c1","name":"kestro"},{"id":"c2","name":"Kestro"},)"
                R"({"id":"c3","name":"Kestro Ltd"}]})",
                "AMBIGUOUS_REFERENCE",
                "No client is named exactly \"Kestro\". Use one of these ids, or the exact name.", 3},
           Case{R"({"data":[{"id":"c3","name":"Kestro Ltd"},{"name":"x"}]})", "AMBIGUOUS_REFERENCE",
                "No client is named exactly \"Kestro\". Use one of these ids, or the exact name.", 2},
           Case{R"({"data":[]})", "NOT_FOUND", "No client is called \"Kestro\".", 0},
           Case{R"({"clients":[{"id":"c1","name":"Kestro"}]})", "NOT_FOUND", "No client is called \"Kestro\".", 0},
       }) {
    service.script("GET", "/api/v1/clients", Reply::json(200, std::string(c.listing)));
    Ran ran = run({"clients", "get", "Kestro"});
    ASSERT_FALSE(ran.result);
    EXPECT_EQ(ran.result.error().code, c.code);
    EXPECT_EQ(ran.result.error().message, c.message);
    EXPECT_EQ(ran.result.error().kind, ExitKind::not_found);
    EXPECT_EQ(ran.result.error().candidates.size(), c.candidates);
  }
  // The record without an id is offered with an empty id, and the candidates keep the listing's
  // order.
  service.script("GET", "/api/v1/clients",
                 Reply::json(200, R"({"data":[{"id":"c3","name":"Kestro Ltd"},{"name":"x"}]})"));
  Ran ran = run({"clients", "get", "Kestro"});
  EXPECT_EQ(ran.result.error().candidates, (std::vector<Candidate>{{"c3", "Kestro Ltd"}, {"", "x"}}));
  // The loop's four runs and this one each stopped after the listing, so no record's path was ever
  // asked for.
  for (const auto& sent : requests()) EXPECT_EQ(sent.path(), "/api/v1/clients") << "only listings";
}

TEST_F(OpRun, ARiskyWriteThatNobodyCanConfirmIsRefusedBeforeTheSignIn) {
  // With no way to ask a person, a risky write without --yes is refused with MISSING_INPUT, and
  // its message names both ways on.
  Ran ran = run({"clients", "create", "--name", "Acme", "--kind", "business"}, {.env = {}});
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().code, "MISSING_INPUT");
  EXPECT_EQ(ran.result.error().message,
            "clients.createClient reaches clients or money, and nothing here can ask you to "
            "confirm it. Add --yes to go ahead (it skips only this question: Quenlor's own "
            "approvals still apply), or --dry-run to check first.");
  ran = run({"clients", "create", "--kind", "business"}, {.env = {}});
  EXPECT_EQ(ran.result.error().message, "clients.createClient needs name.") << "missing fields come first";
  // Neither refusal sent anything, so both come before the sign-in and any call.
  EXPECT_TRUE(requests().empty());
}

TEST_F(OpRun, AWriteCarriesAKeyThatIsReported) {
  service.handle("POST", "/api/v1/clients",
                 [](const test::RecordedRequest&) { return Reply::json(201, R"({"id":"c9"})"); });
  Ran ran = run({"clients", "create", "--name", "Acme", "--kind", "business", "--yes"});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"name":"Acme","kind":"business"})");
  const std::string key = sent[0].header("idempotency-key").value_or("");
  // 36 characters, the length of a UUID in its text form.
  EXPECT_EQ(key.size(), 36u);
  // For machine output, the generated key is reported as one JSON event line on standard error,
  // apart from the result on standard output.
  EXPECT_EQ(ran.err, fmt::format(R"({{"event":"idempotency_key","idempotency_key":"{}"}})"
                                 "\n",
                                 key));
  EXPECT_EQ(ran.out, "{\"id\":\"c9\"}\n");

  // `-y` is the short form of --yes. For table output the report is a sentence telling how to
  // retry with the same key.
  ran = run({"clients", "create", "--name", "Acme", "--kind", "business", "-y"}, {.format = Format::table});
  const std::string table_key = requests()[1].header("idempotency-key").value_or("");
  EXPECT_EQ(ran.err, fmt::format("Idempotency key: {} (reuse it with --idempotency-key to retry "
                                 "safely)\n",
                                 table_key));
  // Each run makes a new key; only --idempotency-key repeats one.
  EXPECT_NE(table_key, key);

  ran = run({"clients", "create", "--name", "Acme", "--kind", "business", "--yes", "--idempotency-key", "my-key"});
  EXPECT_EQ(requests()[2].header("idempotency-key"), "my-key");
  EXPECT_EQ(ran.err, "") << "a key given is not reported";

  service.script("GET", "/api/v1/clients", Reply::json(200, R"({"data":[]})"));
  // The flag is accepted on a read, but the request is sent without it.
  ran = run({"clients", "list", "--idempotency-key", "ignored"});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  EXPECT_EQ(requests()[3].header("idempotency-key"), std::nullopt) << "reads carry no key";
}

TEST_F(OpRun, ARiskyWriteIsConfirmedByThePerson) {
  service.handle("POST", "/api/v1/clients",
                 [](const test::RecordedRequest&) { return Reply::json(201, R"({"id":"c9"})"); });
  // The name carries a terminal control sequence, and the question shows only "Acme". The answer
  // "no" cancels before any request is sent.
  Ran ran = run({"clients", "create", "--name", "Acme\x1b[2J", "--kind", "business"},
                {.format = Format::table, .prompts = true, .stdin_text = "no\n"});
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().code, "CANCELLED");
  EXPECT_EQ(ran.result.error().message, "Stopped. Nothing was sent.");
  EXPECT_EQ(ran.err,
            "Create a client\n"
            "  name: Acme\n"
            "  kind: business\n"
            "Go ahead? [y/N] ");
  EXPECT_TRUE(requests().empty());

  ran = run({"clients", "create", "--name", "Acme", "--kind", "business"},
            {.format = Format::table, .prompts = true, .stdin_text = " YES \n"});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  EXPECT_EQ(requests().size(), 1u);
}

TEST_F(OpRun, BadRevisionsAndDryRunsForAPerson) {
  // -1 fails as a revision: only whole numbers pass.
  Ran ran = run({"clients", "create", "--name", "A", "--kind", "business", "--yes", "--revision", "-1"});
  EXPECT_EQ(ran.result.error().message, "--revision is a whole number.");
  // For the person this run signs in as, a dry run is refused with INVALID_INPUT, since it asks
  // the agent catalog's check, and nothing is sent.
  ran = run({"clients", "create", "--name", "A", "--kind", "business", "--dry-run"});
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().code, "INVALID_INPUT");
  EXPECT_TRUE(ran.result.error().message.starts_with("--dry-run asks the agent catalog's"));
  EXPECT_TRUE(requests().empty());
}

TEST_F(OpRun, AFreshSignInIsConfirmedOnceAndTheCallRepeatedWithItsToken) {
  const auto fresh = [] {
    return Reply::json(403, R"({"code":"FRESH_SIGN_IN_REQUIRED","detail":"Confirm it's you."})");
  };
  // Replies for a route are taken in order. The write is refused with FRESH_SIGN_IN_REQUIRED, a
  // step-up is opened, its status reads confirmed, and the repeated write succeeds.
  service.script("POST", "/api/v1/clients", fresh());
  service.script(
      "POST", "/api/v1/terminal/step-ups",
      Reply::json(201, R"({"data":{"stepUp":{"id":"su_1","token":"st-1",)"
                       R"("verificationUriComplete":"https://confirm.example/su_1","userCode":"AB"}}})"));
  service.script("GET", "/api/v1/terminal/step-ups/su_1", Reply::json(200, R"({"data":{"status":"confirmed"}})"));
  service.script("POST", "/api/v1/clients", Reply::json(201, R"({"id":"c9"})"));
  Ran ran = run({"clients", "create", "--name", "A", "--kind", "business", "--yes"});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  EXPECT_EQ(ran.out, "{\"id\":\"c9\"}\n");

  const auto sent = requests();
  ASSERT_EQ(sent.size(), 4u);
  // The step-up names the operation it is for.
  EXPECT_EQ(sent[1].body, R"({"purpose":"operation","operationId":"clients.createClient"})");
  // Only the repeated write carries the step-up token st-1.
  EXPECT_EQ(sent[0].header("quenlor-step-up"), std::nullopt);
  EXPECT_EQ(sent[3].header("quenlor-step-up"), "st-1");
  EXPECT_EQ(sent[3].header("idempotency-key"), sent[0].header("idempotency-key"))
      << "the repeated call is the same write";
  EXPECT_EQ(sent[3].body, sent[0].body);

  // Under --no-input the ceremony does not start.
  service.script("POST", "/api/v1/clients", fresh());
  ran = run({"clients", "create", "--name", "A", "--kind", "business", "--yes", "--no-input"});
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().code, "FRESH_SIGN_IN_REQUIRED");
  EXPECT_TRUE(ran.result.error().message.starts_with("Confirm it's you. Quenlor needs the person"))
      << ran.result.error().message;
  // The four earlier requests plus the refused write: no step-up was opened.
  EXPECT_EQ(requests().size(), 5u);
}

TEST_F(OpRun, EveryPageStreamsRecordsOrGathersOneTable) {
  const auto script = [&] {
    // Three pages: two records, then an empty page that still has a cursor, then one record with a
    // null cursor.
    service.script("GET", "/api/v1/clients",
                   Reply::json(200, R"({"data":[{"id":"c1"},{"id":"c2"}],"page":{"nextCursor":"n2"}})"));
    service.script("GET", "/api/v1/clients", Reply::json(200, R"({"data":[],"page":{"nextCursor":"n3"}})"));
    service.script("GET", "/api/v1/clients",
                   Reply::json(200, R"({"data":[{"id":"c3"}],"page":{"nextCursor":null}})"));
  };
  script();
  Ran ran = run({"clients", "list", "--all", "--limit", "2"});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  // Machine output prints one line per record. The empty page doesn't end the walk; the null
  // cursor does.
  EXPECT_EQ(ran.out, "{\"id\":\"c1\"}\n{\"id\":\"c2\"}\n{\"id\":\"c3\"}\n");
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 3u);
  // Each later page repeats the limit and adds the previous page's cursor.
  EXPECT_EQ(sent[0].target, "/api/v1/clients?limit=2");
  EXPECT_EQ(sent[1].target, "/api/v1/clients?limit=2&cursor=n2");
  EXPECT_EQ(sent[2].target, "/api/v1/clients?limit=2&cursor=n3");

  script();
  ran = run({"clients", "list", "--all"}, {.format = Format::table});
  // Table output gathers all three records into one table, whose only column is ID.
  EXPECT_EQ(ran.out, "ID\nc1\nc2\nc3\n");
}

TEST_F(OpRun, AFailingPageEndsTheWalk) {
  service.script("GET", "/api/v1/clients",
                 Reply::json(200, R"({"data":[{"id":"c1"}],"page":{"nextCursor":"n2"}})"));
  service.script("GET", "/api/v1/clients", Reply::json(404, R"({"code":"NOT_FOUND","detail":"gone"})"));
  Ran ran = run({"clients", "list", "--all"}, {.format = Format::table});
  ASSERT_FALSE(ran.result);
  // The failure's message is the service's detail.
  EXPECT_EQ(ran.result.error().message, "gone");
  EXPECT_EQ(ran.out, "") << "a table is drawn only at the end";

  // --all on a write that doesn't page: the key is reported before the refusal, and the write
  // itself is never sent. The two requests counted are the listing's.
  ran = run({"clients", "create", "--name", "A", "--kind", "business", "--yes", "--all"});
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().message,
            "clients.createClient doesn't page, so --all isn't offered; its list may be capped "
            "by Quenlor.");
  EXPECT_TRUE(ran.err.find("idempotency_key") != std::string::npos) << "the key was reported before the refusal";
  EXPECT_EQ(requests().size(), 2u);
}

TEST(PageRecords, DataArrayOrTheOneArrayOfADataObject) {
  struct Case {
    std::string_view page;
    std::size_t records;
  };
  // Two array members, no array member, a bare array, a missing "data" and a string "data" all
  // give no records. A "page" object beside the one array doesn't count against it.
  for (const Case& c : {Case{R"({"data":[1,2]})", 2}, Case{R"({"data":{"requests":[1],"page":{}}})", 1},
                        Case{R"({"data":{"a":[1],"b":[2]}})", 0}, Case{R"({"data":{"a":1}})", 0},
                        Case{R"([1,2])", 0}, Case{R"({"items":[1]})", 0}, Case{R"({"data":"x"})", 0}}) {
    const auto page = parse(c.page);
    EXPECT_EQ(page_records(page).size(), c.records) << c.page;
  }
}

TEST(DryRunLine, EachDecisionHasItsSentence) {
  struct Case {
    std::string_view answer;
    std::string_view line;
  };
  for (const Case& c : {
           // confirm and fresh_sign_in share the sentence that names exit 7. An unknown decision
           // is shown with its control sequence removed, and a null answer reads as unknown.
           Case{R"({"decision":"allow"})", "x.y would run now. Nothing was changed.\n"},
           Case{R"({"decision":"deny"})", "Quenlor would refuse x.y. Nothing was changed.\n"},
           Case{R"({"decision":"confirm"})",
                "x.y would need a person's approval in Quenlor (exit 7). Nothing was changed.\n"},
           Case{R"({"decision":"fresh_sign_in"})",
                "x.y would need a person's approval in Quenlor (exit 7). Nothing was changed.\n"},
           Case{R"({"decision":"later\u001b[1m"})", "Quenlor's check answered later. Nothing was changed.\n"},
           Case{R"(null)", "Quenlor's check answered unknown. Nothing was changed.\n"},
       }) {
    EXPECT_EQ(dry_run_line("x.y", parse(c.answer)), c.line);
  }
}

TEST(RiskyWrite, SensitiveOrHighRiskWritesWithAgentFacts) {
  const auto& registry = ops::Registry::builtin();
  EXPECT_TRUE(risky_write(*registry.get("clients.createClient")));                // write, sensitive
  EXPECT_FALSE(risky_write(*registry.get("clients.listClients")));                // read, sensitive
  EXPECT_FALSE(risky_write(*registry.get("analytics.setInsightsDashboardPin")));  // no agent facts
}

}  // namespace
}  // namespace quenlor::cli::run
