// The MCP road on the fake service, with the catalog tools simulated behind its MCP route.

#include <boost/algorithm/string/predicate.hpp>
#include <gtest/gtest.h>

#include "catalog_simulator.h"
#include "executor_fixture.h"
#include "expected_failure.h"
#include "json/parse.h"
#include "json/writer.h"
#include "net/mcp/mcp.h"

namespace quenlor::net::mcp {
namespace {

using boost::json::object;
using boost::json::value;
using quenlor::test::Reply;
using test::CatalogSimulator;
using test::error_result;
using test::ExecutorTest;
using test::inline_result;
using test::link_result;
using test::live_entry;
using test::plain_result;

// Test inputs are written as JSON text; value() throws on text that doesn't parse, so a bad
// literal fails the test at once.
value tree(std::string_view text) { return json::parse(text).value(); }

class McpRoad : public ExecutorTest {
protected:
  // The simulator refuses a run at any revision other than the one published for that operation,
  // so these three entries make the built-in revisions the live ones.
  McpRoad() {
    // The live catalog starts at the built-in revisions.
    simulator.publish(live_entry("t.addNote", 3, "Add a note"));
    // t.findNotes is the only read, so it is the only one that goes through the read tool.
    simulator.publish(live_entry("t.findNotes", 2, "Find notes on a thing", "read"));
    simulator.publish(live_entry("t.pair", 1, "Pair two things"));
    // An agent sign-in, so execute takes the MCP road.
    executor_for(stored_session(CredentialKind::agent));
  }

  // t.addNote is a write that replays keys, so it is safe with a key; with no key, execute
  // generates one.
  static Request note(std::optional<std::string> key = std::nullopt) {
    Request request("t.addNote", tree(R"({"thingId":"th-1","body":"Call back"})").as_object());
    request.idempotency_key = std::move(key);
    return request;
  }
  // t.pair gets no generated key, so with no key it is never safe to repeat.
  static Request pair() { return Request("t.pair", tree(R"({"a":"x","b":"y"})").as_object()); }
  static Request find() { return Request("t.findNotes", tree(R"({"thingId":"th-1"})").as_object()); }

  // The value of a call that should succeed.
  value value_of(const Request& request) {
    auto executed = execute(request);
    EXPECT_TRUE(executed) << (executed ? "" : executed.error().message);
    // A failed call or a non-value outcome gives "-", so the comparison after it fails rather than
    // crashing.
    if (!executed || !std::holds_alternative<value>(executed->outcome)) return value("-");
    return std::get<value>(executed->outcome);
  }
  Failure failure_of(const Request& request) {
    auto executed = execute(request);
    EXPECT_FALSE(executed);
    // An unexpected success gives a placeholder Failure, so the later checks fail rather than
    // reading a missing error.
    return executed ? test::expected_failure("-", "-", ExitKind::ok, false) : executed.error();
  }

  // Only requests to the MCP endpoint are counted, so other traffic on the fake service doesn't
  // shift the indexes.
  std::vector<test::RecordedRequest> posts() const { return requests_to("/api/mcp"); }

  // The simulator is bound to the fixture's service and answers the catalog tools and resource
  // reads behind its MCP route.
  CatalogSimulator simulator{service};
};

TEST_F(McpRoad, ARunIsOneToolCallWithItsBodyAndHeadersAsSent) {
  EXPECT_EQ(value_of(note("key-1")), tree(R"({"ran":"t.addNote"})"));
  EXPECT_EQ(value_of(find()), tree(R"({"ran":"t.findNotes"})"));

  const auto sent = posts();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].target, "/api/mcp");
  // The exact body as sent: the message id counts from 1, the key appears because one was given,
  // and "_meta" follows the arguments inside params.
  EXPECT_EQ(sent[0].body,
            R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"quenlor_catalog_write",)"
            R"("arguments":{"operationId":"t.addNote","revision":3,"args":{"thingId":"th-1","body":"Call back"},)"
            R"("idempotencyKey":"key-1"},"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
            R"("io.modelcontextprotocol/clientCapabilities":{},)"
            R"("io.modelcontextprotocol/clientInfo":{"name":"quenlor","version":"0.1.0"}}}})");
  // Headers are matched case-insensitively and kept in the order they were sent, so the check
  // below covers both their values and their order.
  std::vector<std::pair<std::string, std::string>> ours;
  for (const auto& [name, header_value] : sent[0].headers) {
    for (std::string_view wanted : {"accept", "content-type", "mcp-protocol-version", "mcp-method", "mcp-name",
                                    "authorization", "user-agent"}) {
      if (boost::iequals(name, wanted)) ours.emplace_back(wanted, header_value);
    }
  }
  EXPECT_EQ(ours, (std::vector<std::pair<std::string, std::string>>{
                      {"user-agent", "quenlor/0.1.0"},
                      {"accept", "application/json, text/event-stream"},
                      {"content-type", "application/json"},
                      {"mcp-protocol-version", "2026-07-28"},
                      {"mcp-method", "tools/call"},
                      {"mcp-name", "quenlor_catalog_write"},
                      {"authorization", "Bearer tok-1"},
                  }));
  // A read takes the read tool, without a key, and the next request id.
  EXPECT_EQ(tree(sent[1].body).at("id"), value(2));
  EXPECT_EQ(simulator.called(), (std::vector<std::string>{"quenlor_catalog_write", "quenlor_catalog_read"}));
  // The read's arguments carry no idempotencyKey, although nothing pins a revision.
  EXPECT_EQ(json::to_text(simulator.calls()[1].arguments),
            R"({"operationId":"t.findNotes","revision":2,"args":{"thingId":"th-1"}})");
}

TEST_F(McpRoad, AWriteThatReplaysKeysGetsAKeyOfItsOwnAndOthersGoWithout) {
  // A note with no key gets a generated key, and that key is the one sent.
  const auto executed = execute(note());
  ASSERT_TRUE(executed);
  ASSERT_TRUE(executed->idempotency_key);
  EXPECT_EQ(simulator.calls()[0].arguments.at("idempotencyKey"), value(*executed->idempotency_key));

  ASSERT_TRUE(execute(pair()));
  // pair gets no key at all, since it does not replay keys.
  EXPECT_FALSE(simulator.calls()[1].arguments.contains("idempotencyKey"));
}

TEST_F(McpRoad, EventStreamAnswersAreReadForTheirOwnId) {
  // Every answer comes back as an event stream; two calls in a row check that each reads the
  // message for its own id (1, then 2).
  simulator.answer_as_events(true);
  EXPECT_EQ(value_of(pair()), tree(R"({"ran":"t.pair"})"));
  EXPECT_EQ(value_of(pair()), tree(R"({"ran":"t.pair"})"));
}

TEST_F(McpRoad, ARetriedAttemptRepeatsTheSameMessage) {
  // The scripted answers are used in turn: a 503, then a 429 with Retry-After, then the
  // simulator's normal answer on the third attempt.
  service.script("POST", "/api/mcp", Reply::json(503, "{}"));
  service.script("POST", "/api/mcp", Reply::json(429, "{}").with_header("Retry-After", "2"));
  EXPECT_EQ(value_of(find()), tree(R"({"ran":"t.findNotes"})"));
  const auto sent = posts();
  ASSERT_EQ(sent.size(), 3u);
  // All three attempts send the same body byte for byte, id included.
  EXPECT_EQ(sent[1].body, sent[0].body);
  EXPECT_EQ(sent[2].body, sent[0].body);
  EXPECT_EQ(tree(sent[0].body).at("id"), value(1));

  // The next call takes the next id.
  ASSERT_TRUE(execute(find()));
  EXPECT_EQ(tree(posts().back().body).at("id"), value(2));
}

TEST_F(McpRoad, AServerFailureOfAWriteThatIsNotSafeMayHaveRun) {
  // Not safe: no key, and the operation does not replay keys. One attempt, and a warning.
  service.script("POST", "/api/mcp", Reply::json(503, "{}").with_header("X-Request-Id", "req-1"));
  // With no key, pair is not safe, so the single 503 is final and carries the may-have-run
  // wording.
  const Failure unsafe = failure_of(pair());
  EXPECT_EQ(unsafe.code, "SERVICE_UNAVAILABLE");
  EXPECT_EQ(unsafe.message,
            "Quenlor is unavailable (HTTP 503). The request may have run, so check before trying again.");
  EXPECT_EQ(unsafe.kind, ExitKind::unavailable);
  EXPECT_FALSE(unsafe.retryable);
  EXPECT_EQ(unsafe.request_id, "req-1");
  // No retry was made for the unsafe call.
  EXPECT_EQ(posts().size(), 1u);

  // Safe: a key on a write that replays keys. Retried twice, then the answer as it is.
  for (int i = 0; i < 3; ++i) service.script("POST", "/api/mcp", Reply::json(503, "{}"));
  const Failure safe = failure_of(note("key-2"));
  EXPECT_EQ(safe.message, "Quenlor is unavailable (HTTP 503).");
  EXPECT_TRUE(safe.retryable);
  // One post from the unsafe call plus three from the safe one.
  EXPECT_EQ(posts().size(), 4u);

  // Below 500 nothing is added.
  service.script("POST", "/api/mcp", Reply::json(404, "{}"));
  // A 404 is below 500, so no may-have-run wording is added even on an unsafe call.
  EXPECT_EQ(failure_of(pair()).message, "The MCP endpoint refused the request (HTTP 404).");
}

TEST_F(McpRoad, AResultBehindALinkIsReadOnce) {
  // The uri holds a space, which shows how it is carried in the name header.
  simulator.on_run("t.findNotes", link_result("quenlor://results/r 1"));
  simulator.link("quenlor://results/r 1", R"({"data":[{"id":"n-1"}]})");
  EXPECT_EQ(value_of(find()), tree(R"({"data":[{"id":"n-1"}]})"));

  // Exactly one resource read follows the tool call.
  EXPECT_EQ(simulator.called(), (std::vector<std::string>{"quenlor_catalog_read", "resources/read"}));
  const auto read = posts()[1];
  EXPECT_EQ(read.header("mcp-method"), "resources/read");
  // The mcp-name header carries the uri percent-encoded, while the params below keep it raw.
  EXPECT_EQ(read.header("mcp-name"), "quenlor%3A%2F%2Fresults%2Fr%201");
  EXPECT_EQ(tree(read.body).at("params"),
            tree(R"({"uri":"quenlor://results/r 1","_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",
                "io.modelcontextprotocol/clientCapabilities":{},
                "io.modelcontextprotocol/clientInfo":{"name":"quenlor","version":"0.1.0"}}})"));

  // A linked value that asks for approval is read as any result.
  simulator.on_run("t.addNote", link_result("quenlor://results/r2"));
  // The linked value asks for approval; execute reads it as a pending approval, the same as an
  // inline result.
  simulator.link("quenlor://results/r2", R"({"status":"confirmation_required","confirmationId":"apr_9"})");
  const auto pending = execute(note("k"));
  ASSERT_TRUE(pending);
  ASSERT_TRUE(std::holds_alternative<PendingApproval>(pending->outcome));
  EXPECT_EQ(std::get<PendingApproval>(pending->outcome).approval_id, "apr_9");
}

TEST_F(McpRoad, ALinkWithoutJsonFails) {
  // A link with no text at all, and a link whose text is cut short, fail differently.
  const std::pair<std::optional<std::string>, std::string_view> cases[] = {
      {std::nullopt, "A Quenlor result link had no JSON content."},
      {"{\"data\":", "A Quenlor result link held invalid JSON."},
  };
  for (const auto& [text, message] : cases) {
    // The run and the link are scripted again for each case, so the second case gets its own
    // answer.
    simulator.on_run("t.pair", link_result("quenlor://results/bad"));
    simulator.link("quenlor://results/bad", text);
    const Failure f = failure_of(pair());
    EXPECT_EQ(f.code, "PROTOCOL_ERROR");
    EXPECT_EQ(f.message, message);
    EXPECT_EQ(f.kind, ExitKind::failure);
  }
}

TEST_F(McpRoad, AnErrorResultIsNeverTurnedIntoASuccessByItsLink) {
  value failed = error_result("[AUTHZ_DENIED] Not allowed. Request ID: req-4.");
  // An error result whose structured content is a resource link to valid JSON.
  failed.as_object()["structuredContent"] =
      object{{"kind", "resource"}, {"resource", object{{"uri", "quenlor://r/ok"}}}};
  simulator.on_run("t.pair", failed);
  simulator.link("quenlor://r/ok", R"({"id":"looks-fine"})");

  const Failure f = failure_of(pair());
  EXPECT_EQ(f.code, "AUTHZ_DENIED");
  EXPECT_EQ(f.message, "Not allowed.");
  EXPECT_EQ(f.kind, ExitKind::denied);
  EXPECT_EQ(f.request_id, "req-4");
  // Only the write tool was called; the link was never read.
  EXPECT_EQ(simulator.called(), (std::vector<std::string>{"quenlor_catalog_write"}));
}

TEST_F(McpRoad, AWriteCanBecomeARequestForApproval) {
  // An inline status asking for a fresh sign-in becomes a PendingApproval that keeps the key and
  // the operation.
  simulator.on_run("t.addNote", plain_result(object{{"status", "fresh_sign_in_required"},
                                                    {"confirmationId", "apr_1"},
                                                    {"approvalUrl", "https://q.example/a/apr_1"},
                                                    {"reasons", boost::json::array{"Reaches a client"}}}));
  const auto executed = execute(note("key-3"));
  ASSERT_TRUE(executed);
  EXPECT_EQ(executed->idempotency_key, "key-3");
  EXPECT_EQ(executed->operation->id, "t.addNote");
  ASSERT_TRUE(std::holds_alternative<PendingApproval>(executed->outcome));
  EXPECT_EQ(std::get<PendingApproval>(executed->outcome), (PendingApproval{"pending_approval",
                                                                           "apr_1",
                                                                           "t.addNote",
                                                                           true,
                                                                           "https://q.example/a/apr_1",
                                                                           std::nullopt,
                                                                           {"Reaches a client"}}));
}

TEST_F(McpRoad, AnOperationOutsideTheAgentCatalogIsRefusedBeforeAnythingIsSent) {
  // t.getThing has no agent facts in the fixture catalog.
  const Failure f = failure_of(Request("t.getThing", tree(R"({"thingId":"th-1"})").as_object()));
  EXPECT_EQ(f.code, "UNKNOWN_COMMAND");
  EXPECT_EQ(f.message,
            "t.getThing is not in the agent catalog, so an agent can't run it. A person can, after `quenlor auth "
            "login`.");
  EXPECT_EQ(f.kind, ExitKind::usage);
  // The refusal comes before any request reaches the fake service.
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(McpRoad, AnOperationTheServiceDoesNotOfferPointsToTheLiveSearch) {
  // A NOT_FOUND whose message starts with the catalog wording is replaced, while its code, exit
  // kind and request id are kept.
  simulator.on_run("t.pair", error_result("[NOT_FOUND] The requested catalog operation was not found: t.pair. "
                                          "Request ID: req-5."));
  const Failure reworded = failure_of(pair());
  EXPECT_EQ(reworded.code, "NOT_FOUND");
  EXPECT_EQ(
      reworded.message,
      "This Quenlor doesn't offer t.pair to agents (this CLI may be newer than it). Find what it offers with "
      "`quenlor op search --live \"<what you want to do>\"`.");
  EXPECT_EQ(reworded.kind, ExitKind::not_found);
  EXPECT_EQ(reworded.request_id, "req-5");

  // A NOT_FOUND about the data itself keeps its own message.
  simulator.on_run("t.pair", error_result("[NOT_FOUND] The thing was not found."));
  EXPECT_EQ(failure_of(pair()).message, "The thing was not found.");
}

// The stale revision: the built-in t.addNote is at revision 3.
class StaleRevision : public McpRoad {};

TEST_F(StaleRevision, IsRefreshedOnceFromTheLiveCatalogAndTheCallIsMadeAgain) {
  // Publishing revision 4 makes the simulator refuse the built-in revision 3 as stale.
  simulator.publish(live_entry("t.addNote", 4, "Add a note to a thing"));
  const auto executed = execute(note("key-4"));
  ASSERT_TRUE(executed) << executed.error().message;
  EXPECT_EQ(std::get<value>(executed->outcome), tree(R"({"ran":"t.addNote"})"));
  EXPECT_EQ(executed->operation->agent->rev, 4u);
  EXPECT_EQ(executed->operation->summary, "Add a note to a thing");
  // The fresher entry is now the one the catalog gives, so later calls in the same command use it.
  EXPECT_EQ(catalog->get("t.addNote"), executed->operation);  // learned for the rest of the command

  const auto calls = simulator.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].arguments.at("revision"), value(3));
  // The refresh searches by id with the limit capped at 50.
  EXPECT_EQ(json::to_text(calls[1].arguments), R"({"query":"t.addNote","limit":50})");
  EXPECT_EQ(calls[2].tool, "quenlor_catalog_write");
  EXPECT_EQ(json::to_text(calls[2].arguments),
            R"({"operationId":"t.addNote","revision":4,"args":{"thingId":"th-1","body":"Call back"},)"
            R"("idempotencyKey":"key-4"})");
  // Each request takes the next id.
  std::vector<value> ids;
  for (const auto& call : calls) ids.push_back(call.id);
  // The write, the search and the second write take message ids 1, 2 and 3.
  EXPECT_EQ(ids, (std::vector<value>{value(1), value(2), value(3)}));
}

TEST_F(StaleRevision, IsSearchedBySummaryWhenTheIdFindsNoEntryOrTheSearchFails) {
  simulator.publish(live_entry("t.addNote", 5, "Add a note"));
  // The first by-id answer has only another operation and a bare number; the second is a failed
  // search. Both must lead on to the summary search.
  for (const value& by_id :
       {plain_result(object{{"entries", boost::json::array{live_entry("t.other", 1, "x"), 3}}}),
        error_result("[SERVICE_UNAVAILABLE] Search is down.")}) {
    // A new catalog and executor for each case, so revision 5 learned in the first case can't make
    // the second case pass without refreshing.
    catalog = std::make_shared<ops::Catalog>(test::fixture_registry());
    executor_for(stored_session(CredentialKind::agent));
    simulator.on_search("t.addNote", by_id);
    const auto before = simulator.calls().size();
    const auto executed = execute(note("k"));
    ASSERT_TRUE(executed) << executed.error().message;
    EXPECT_EQ(executed->operation->agent->rev, 5u);

    const auto calls = simulator.calls();
    // Four calls: the stale write, the search by id, the search by summary, and the write at
    // revision 5.
    ASSERT_EQ(calls.size() - before, 4u);
    EXPECT_EQ(json::to_text(calls[before + 1].arguments), R"({"query":"t.addNote","limit":50})");
    EXPECT_EQ(json::to_text(calls[before + 2].arguments), R"({"query":"Add a note","limit":50})");
    EXPECT_EQ(calls[before + 3].arguments.at("revision"), value(5));
  }
}

TEST_F(StaleRevision, IsNotRefreshedForAPinnedRevision) {
  Request pinned = note("k");
  // The request pins revision 9, which the simulator refuses.
  pinned.revision = 9;
  const Failure f = failure_of(pinned);
  EXPECT_EQ(f.code, "REVISION_STALE");
  EXPECT_EQ(f.kind, ExitKind::conflict);
  EXPECT_EQ(f.message, "t.addNote is at revision 3 now.");
  EXPECT_EQ(f.request_id, "req_stale");
  // No search follows a refused pinned revision.
  EXPECT_EQ(simulator.called(), (std::vector<std::string>{"quenlor_catalog_write"}));
  // The pinned revision is sent in place of the catalog's 3.
  EXPECT_EQ(simulator.calls()[0].arguments.at("revision"), value(9));
}

TEST_F(StaleRevision, IsReturnedWhenNoFresherEntryIsLearned) {
  struct Case {
    const char* what;
    value by_id;
    value by_summary;
    std::vector<std::string> called;
  };
  const auto entries = [](value entry) {
    return plain_result(object{{"entries", boost::json::array{std::move(entry)}}});
  };
  // An entry that catalog.learn refuses, for the "can't be learned" case.
  value unreadable = live_entry("t.addNote", 6, "Add a note");
  unreadable.as_object()["risk"] = 5;
  const Case cases[] = {
      {"the live entry has the revision just refused",
       entries(live_entry("t.addNote", 3, "Add a note")),
       value(),
       {"quenlor_catalog_write", "quenlor_catalog_search"}},
      {"the entry can't be learned",
       entries(unreadable),
       value(),
       {"quenlor_catalog_write", "quenlor_catalog_search"}},
      {"neither search finds it",
       entries(value(nullptr)),
       entries(live_entry("t.pair", 1, "x")),
       {"quenlor_catalog_write", "quenlor_catalog_search", "quenlor_catalog_search"}},
      {"the fresher entry is stale again",
       entries(live_entry("t.addNote", 4, "Add a note")),
       value(),
       {"quenlor_catalog_write", "quenlor_catalog_search", "quenlor_catalog_write"}},
  };
  // The service is at revision 7 whatever its search says.
  simulator.publish(live_entry("t.addNote", 7, "Add a note"));
  for (const Case& c : cases) {
    // A fresh catalog and executor for each case keep the cases apart.
    catalog = std::make_shared<ops::Catalog>(test::fixture_registry());
    executor_for(stored_session(CredentialKind::agent));
    simulator.on_search("t.addNote", c.by_id);
    // A null by_summary means no summary search is scripted; in those cases the by-id search
    // already ends find_live.
    if (!c.by_summary.is_null()) simulator.on_search("Add a note", c.by_summary);
    const auto before = simulator.called().size();

    const Failure f = failure_of(note("k"));
    EXPECT_EQ(f.code, "REVISION_STALE") << c.what;
    EXPECT_EQ(f.kind, ExitKind::conflict) << c.what;
    const auto called = simulator.called();
    // Only the calls made in this case are compared; the last case shows one refresh at most, even
    // when the second write is also stale.
    EXPECT_EQ(std::vector<std::string>(called.begin() + static_cast<std::ptrdiff_t>(before), called.end()),
              c.called)
        << c.what;
  }
}

TEST_F(McpRoad, LiveSearchIsForAgentsAndAsksForAtMostFiftyEntries) {
  simulator.publish(live_entry("t.archiveThing", 1, "Archive a note"));
  // The limit of 200 asks for at most 50 entries, and the entries come back in the order the
  // simulator lists them.
  const auto found = runtime->run(mcp::search(executor->transport(), "note", 200));
  ASSERT_TRUE(found);
  std::vector<std::string> ids;
  for (const auto& entry : *found) ids.emplace_back(entry.at("operationId").as_string());
  EXPECT_EQ(ids, (std::vector<std::string>{"t.addNote", "t.findNotes", "t.archiveThing"}));
  EXPECT_EQ(json::to_text(simulator.calls()[0].arguments), R"({"query":"note","limit":50})");

  // "entries" that is not an array gives an empty list, not a failure.
  simulator.on_search("odd", plain_result(object{{"entries", "none"}}));
  EXPECT_EQ(runtime->run(mcp::search(executor->transport(), "odd", 5)).value(), std::vector<value>{});
  simulator.on_search("down", error_result("[RATE_LIMITED] Later."));
  const auto failed = runtime->run(mcp::search(executor->transport(), "down", 5));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "RATE_LIMITED");
  // The error result's code is kept, and RATE_LIMITED counts as retryable.
  EXPECT_TRUE(failed.error().retryable);

  // A person's sign-in is refused before anything is sent.
  executor_for(stored_session(CredentialKind::person));
  const auto refused = runtime->run(mcp::search(executor->transport(), "note", 5));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "UNKNOWN_COMMAND");
  EXPECT_EQ(refused.error().message, "Live catalog search is for agent sign-ins.");
  // Three tool calls in all; the refused search sent nothing.
  EXPECT_EQ(simulator.calls().size(), 3u);
}

TEST_F(McpRoad, ADryRunAsksThePolicyCheck) {
  simulator.on_preview("t.addNote", plain_result(object{{"decision", "needs_approval"}, {"approval", "confirm"}}));
  const auto input = tree(R"({"thingId":"th-1","body":"Hi"})").as_object();
  EXPECT_EQ(runtime->run(mcp::preview(executor->transport(), *catalog, "t.addNote", input)).value(),
            tree(R"({"decision":"needs_approval","approval":"confirm"})"));
  EXPECT_EQ(simulator.called(), (std::vector<std::string>{"quenlor_catalog_preview"}));
  // The preview sends the catalog's agent revision, 3.
  EXPECT_EQ(json::to_text(simulator.calls()[0].arguments),
            R"({"operationId":"t.addNote","revision":3,"args":{"thingId":"th-1","body":"Hi"}})");

  // A link is handed back as it came; a result without structured content gives null.
  simulator.on_preview("t.addNote", link_result("quenlor://r/p"));
  EXPECT_EQ(runtime->run(mcp::preview(executor->transport(), *catalog, "t.addNote", input)).value(),
            tree(R"({"kind":"resource","resource":{"uri":"quenlor://r/p"}})"));
  // A result with no structured content gives null.
  simulator.on_preview("t.addNote", object{{"content", boost::json::array()}});
  EXPECT_EQ(runtime->run(mcp::preview(executor->transport(), *catalog, "t.addNote", input)).value(),
            value(nullptr));
  simulator.on_preview("t.addNote", error_result("[VALIDATION_FAILED] Body is empty."));
  EXPECT_EQ(runtime->run(mcp::preview(executor->transport(), *catalog, "t.addNote", input)).error().kind,
            ExitKind::usage);

  // t.getThing has no agent facts and t.nothing isn't in the catalog at all; both give the same
  // message and send nothing.
  const auto outside = runtime->run(mcp::preview(executor->transport(), *catalog, "t.getThing", input));
  EXPECT_EQ(outside.error().message, "t.getThing is not in the agent catalog.");
  EXPECT_EQ(runtime->run(mcp::preview(executor->transport(), *catalog, "t.nothing", input)).error().message,
            "t.nothing is not in the agent catalog.");

  // A person's preview is refused with INVALID_INPUT.
  executor_for(stored_session(CredentialKind::person));
  const auto person = runtime->run(mcp::preview(executor->transport(), *catalog, "t.addNote", input));
  EXPECT_EQ(person.error().code, "INVALID_INPUT");
  EXPECT_EQ(
      person.error().message,
      "--dry-run asks the agent catalog's policy check, so it is for agent sign-ins. A person's own calls run "
      "with their own permissions.");
  // Four preview calls in all; none of the refused ones reached the service.
  EXPECT_EQ(simulator.calls().size(), 4u);
}

TEST_F(McpRoad, AWaitPassReadsTheApprovalState) {
  // The three scripted answers are served in turn, one for each pass that reaches the service.
  simulator.on_wait("apr_1",
                    {
                        inline_result(object{{"status", "approval_pending"}, {"retryAfterSeconds", 45}}),
                        link_result("quenlor://r/w"),
                        inline_result(object{{"status", "approval_declined"}, {"nextStep", "Ask again."}}),
                    });
  simulator.link("quenlor://r/w", R"({"status":"done","id":"n-7"})");
  const auto pass = [&](std::string_view operation) {
    return runtime->run(mcp::wait(executor->transport(), *catalog, operation, 11, "apr_1", 20));
  };
  EXPECT_EQ(pass("t.addNote").value(), WaitStep{WaitStep::Pending{30}});
  // The read operation goes through the read tool, and its linked value is read before wait_step
  // decides.
  EXPECT_EQ(pass("t.findNotes").value(), WaitStep{WaitStep::Decided{tree(R"({"status":"done","id":"n-7"})")}});
  EXPECT_EQ(pass("t.addNote").value(), (WaitStep{WaitStep::Ended{"approval_declined", "Ask again."}}));
  // An operation outside the agent catalog is refused before any call is made.
  EXPECT_EQ(pass("t.getThing").error().message, "t.getThing is not in the agent catalog.");

  EXPECT_EQ(simulator.called(), (std::vector<std::string>{"quenlor_catalog_write", "quenlor_catalog_read",
                                                          "resources/read", "quenlor_catalog_write"}));
  // The wait arguments carry the revision and hold time passed in (11 and 20), not the catalog's
  // revision.
  EXPECT_EQ(json::to_text(simulator.calls()[0].arguments),
            R"({"operationId":"t.addNote","revision":11,"confirmationId":"apr_1","waitSeconds":20})");
}

}  // namespace
}  // namespace quenlor::net::mcp
