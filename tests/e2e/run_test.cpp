// Commands that reach the service, end to end: the built program against the fake service, with
// a service token in QUENLOR_TOKEN or a sign-in stored in a file under QUENLOR_CONFIG_DIR.

#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "auth/store.h"
#include "fake_service.h"
#include "harness.h"
#include "json/parse.h"
#include "json/writer.h"

namespace quenlor::e2e {
namespace {

using test::Reply;

// A well-formed UUID: given as an id, it goes into the request path as it is, with no name lookup
// (see ClientNames).
constexpr std::string_view uuid = "3f0c2a6e-1b7d-4c58-9e21-7a4d5b6c8e90";

// Runs the built program against a FakeService owned by each test, whose recorded requests show
// what the program sent.
class Service : public ::testing::Test {
protected:
  // A service token for the fake service, and whatever else the test adds.
  RunOptions with_token(RunOptions options = {}) const {
    // emplace keeps a QUENLOR_TOKEN or QUENLOR_HOST the test already put in `options`; only
    // missing ones are filled in.
    options.env.emplace("QUENLOR_TOKEN", "svc-token");
    options.env.emplace("QUENLOR_HOST", service.url());
    return options;
  }

  // The JSON error object printed on standard error.
  static boost::json::object error_of(const Result& r) {
    // A parse failure records a non-fatal failure and yields an empty object; a caller's .at() on
    // that empty object then throws, which ends that test with a failure.
    auto parsed = json::parse(r.err);
    EXPECT_TRUE(parsed) << r.err;
    return parsed ? parsed->as_object().at("error").as_object() : boost::json::object();
  }

  // Every request the fake received during this test, across all runs, in the order they arrived.
  std::vector<test::RecordedRequest> requests() const { return service.requests(); }

  // Scripted replies for a route are served in the order they were given; several tests script a
  // route once per request they expect.
  test::FakeService service;
  Quenlor quenlor;
};

// `op run` by operation id: flags become the query, the token becomes a bearer header, and with
// --json the reply body is printed unchanged plus a newline.
TEST_F(Service, AnOperationOverRestAsTheServiceReceivesIt) {
  service.script("GET", "/api/v1/clients",
                 Reply::json(200, R"({"data":[{"id":"c1","name":"Kestro"}],"page":{"nextCursor":null}})")
                     .with_header("x-request-id", "req-1"));
  Result r = quenlor.run(
      {"op", "run", "clients.listClients", "--q", "kes tro", "--limit", "2", "--status", "active", "--json"},
      with_token());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, R"({"data":[{"id":"c1","name":"Kestro"}],"page":{"nextCursor":null}})"
                   "\n");
  EXPECT_EQ(r.err, "");

  const auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  // The space in "kes tro" is sent as '+', form-encoded.
  EXPECT_EQ(sent[0].target, "/api/v1/clients?q=kes+tro&limit=2&status=active");
  EXPECT_EQ(sent[0].header("accept"), "application/json");
  EXPECT_EQ(sent[0].header("authorization"), "Bearer svc-token");
  EXPECT_EQ(sent[0].header("user-agent"), "quenlor/0.1.0");
  // A GET carries no content type and an empty body.
  EXPECT_EQ(sent[0].header("content-type"), std::nullopt);
  EXPECT_EQ(sent[0].body, "");
}

// A create with --yes asks nothing, sends its flags as a JSON body with an idempotency key, and
// with --output id prints only the new id.
TEST_F(Service, AWriteWithItsKeyAndBody) {
  service.script("POST", "/api/v1/clients", Reply::json(201, R"({"id":"c9","name":"Acme"})"));
  Result r = quenlor.run({"clients", "create", "--name", "Acme", "--kind", "business", "--yes", "--output", "id"},
                         with_token());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "c9\n");
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"name":"Acme","kind":"business"})");
  EXPECT_EQ(sent[0].header("content-type"), "application/json");
  // value_or("") makes a missing header an empty key, so the check below still runs and fails by
  // comparison rather than by throwing.
  const std::string key = sent[0].header("idempotency-key").value_or("");
  // The event on standard error carries the same key that went in the header.
  EXPECT_EQ(r.err, fmt::format(R"({{"event":"idempotency_key","idempotency_key":"{}"}})"
                               "\n",
                               key));
}

// --all follows nextCursor until it is null and prints the records of both pages one per line.
TEST_F(Service, EveryPageOfAList) {
  service.script("GET", "/api/v1/clients",
                 Reply::json(200, R"({"data":[{"id":"c1"},{"id":"c2"}],"page":{"nextCursor":"n2"}})"));
  service.script("GET", "/api/v1/clients",
                 Reply::json(200, R"({"data":[{"id":"c3"}],"page":{"nextCursor":null}})"));
  Result r = quenlor.run({"clients", "list", "--all", "--json"}, with_token());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"id\":\"c1\"}\n{\"id\":\"c2\"}\n{\"id\":\"c3\"}\n");
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 2u);
  // The second request carries only the cursor from the first reply.
  EXPECT_EQ(sent[1].target, "/api/v1/clients?cursor=n2");
}

// The records of every page make one text in each machine format: one CSV header for them all,
// written again only where the columns change.
TEST_F(Service, EveryPageOfAListInEachMachineFormat) {
  // The third page adds an email column to c4 only, so the columns change at c4 and change back at
  // c5.
  const std::vector<std::string> pages{
      R"({"data":[{"id":"c1","name":"A"},{"id":"c2","name":"B"}],"page":{"nextCursor":"n2"}})",
      R"({"data":[{"id":"c3","name":"C"}],"page":{"nextCursor":"n3"}})",
      R"({"data":[{"id":"c4","name":"D","email":"d@x"},{"id":"c5","name":"E"}],"page":{"nextCursor":null}})"};
  const std::string lines = R"({"id":"c1","name":"A"})"
                            "\n"
                            R"({"id":"c2","name":"B"})"
                            "\n"
                            R"({"id":"c3","name":"C"})"
                            "\n"
                            R"({"id":"c4","name":"D","email":"d@x"})"
                            "\n"
                            R"({"id":"c5","name":"E"})"
                            "\n";
  // CSV repeats its header whenever the columns change (id,name, then id,name,email for c4, then
  // id,name for c5). With --fields the columns are fixed, so there is one header and email is
  // dropped. ndjson and --json give the same lines.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--output", "csv"}, "id,name\nc1,A\nc2,B\nc3,C\nid,name,email\nc4,D,d@x\nid,name\nc5,E\n"},
      {{"--output", "csv", "--fields", "name,id"}, "name,id\nA,c1\nB,c2\nC,c3\nD,c4\nE,c5\n"},
      {{"--output", "ndjson"}, lines},
      {{"--json"}, lines},
      {{"--output", "id"}, "c1\nc2\nc3\nc4\nc5\n"},
  };
  for (const auto& [format, out] : cases) {
    // The last word of each case names it in a failure: csv, name,id, ndjson, --json or id.
    SCOPED_TRACE(format.back());
    // Each run takes all three pages, so they are scripted again for every case.
    for (const std::string& page : pages) service.script("GET", "/api/v1/clients", Reply::json(200, page));
    std::vector<std::string> words{"clients", "list", "--all"};
    words.insert(words.end(), format.begin(), format.end());
    Result r = quenlor.run(words, with_token());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, out);
  }
}

// A service that leads the walk back to a page already listed would have it go round for ever:
// the walk ends with PROTOCOL_ERROR after the pages before it were printed. Each script ends
// with a last page, so a walk that does not notice the repeat ends too, with more records.
TEST_F(Service, AWalkLedBackToAPageAlreadyListedFails) {
  // One walk: the command, the route, the pages the fake serves in order, what is printed before
  // the failure, the request targets expected, and the failure message.
  struct Case {
    std::string_view name;
    std::vector<std::string> words;
    std::string path;
    std::vector<std::string> pages;
    std::string out;
    std::vector<std::string> targets;
    std::string message;
  };
  // The common end of every repeat message; each case's message names its operation and the
  // repeated cursor or page.
  const std::string again = ", which was already listed; a list should not repeat.";
  // Traced: with "same" on every page, the first request (no cursor) and the one with cursor=same
  // print c1 and c2; the second reply names "same" again, so the walk stops before a third
  // request. A --cursor the walk started from counts as listed, and a first page sent without a
  // number counts as page 1.
  const std::vector<Case> cases{
      {"every page names the same cursor",
       {"clients", "list", "--all", "--json"},
       "/api/v1/clients",
       {R"({"data":[{"id":"c1"}],"page":{"nextCursor":"same"}})",
        R"({"data":[{"id":"c2"}],"page":{"nextCursor":"same"}})",
        R"({"data":[{"id":"c3"}],"page":{"nextCursor":"same"}})",
        R"({"data":[{"id":"c4"}],"page":{"nextCursor":null}})"},
       "{\"id\":\"c1\"}\n{\"id\":\"c2\"}\n",
       {"/api/v1/clients?", "/api/v1/clients?cursor=same"},
       "clients.listClients pointed back to cursor same" + again},
      {"a cursor comes round again after another one",
       {"clients", "list", "--all", "--json"},
       "/api/v1/clients",
       {R"({"data":[{"id":"c1"}],"page":{"nextCursor":"A"}})",
        R"({"data":[{"id":"c2"}],"page":{"nextCursor":"B"}})",
        R"({"data":[{"id":"c3"}],"page":{"nextCursor":"A"}})",
        R"({"data":[{"id":"c4"}],"page":{"nextCursor":null}})"},
       "{\"id\":\"c1\"}\n{\"id\":\"c2\"}\n{\"id\":\"c3\"}\n",
       {"/api/v1/clients?", "/api/v1/clients?cursor=A", "/api/v1/clients?cursor=B"},
       "clients.listClients pointed back to cursor A" + again},
      {"the next cursor is the one the walk started from",
       {"clients", "list", "--all", "--cursor", "start", "--json"},
       "/api/v1/clients",
       {R"({"data":[{"id":"c1"}],"page":{"nextCursor":"start"}})",
        R"({"data":[{"id":"c2"}],"page":{"nextCursor":null}})"},
       "{\"id\":\"c1\"}\n",
       {"/api/v1/clients?cursor=start"},
       "clients.listClients pointed back to cursor start" + again},
      {"every page names the same next page",
       {"op", "run", "notifications.listNotifications", "--all", "--json"},
       "/api/v1/notifications",
       {R"({"data":[{"id":"n1"}],"nextPage":2})", R"({"data":[{"id":"n2"}],"nextPage":2})",
        R"({"data":[{"id":"n3"}],"nextPage":null})"},
       "{\"id\":\"n1\"}\n{\"id\":\"n2\"}\n",
       {"/api/v1/notifications?", "/api/v1/notifications?page=2"},
       "notifications.listNotifications pointed back to page 2" + again},
      {"the first page, sent without a number, is page 1",
       {"op", "run", "notifications.listNotifications", "--all", "--json"},
       "/api/v1/notifications",
       {R"({"data":[{"id":"n1"}],"nextPage":1})", R"({"data":[{"id":"n2"}],"nextPage":null})"},
       "{\"id\":\"n1\"}\n",
       {"/api/v1/notifications?"},
       "notifications.listNotifications pointed back to page 1" + again},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fake per case, so scripts and recorded requests never carry over from the case
    // before.
    test::FakeService pages;
    for (const std::string& page : c.pages) pages.script("GET", c.path, Reply::json(200, page));
    // The token and host are given directly, since with_token would point the run at the fixture's
    // service instead.
    Result r = quenlor.run(c.words, {.env = {{"QUENLOR_TOKEN", "svc-token"}, {"QUENLOR_HOST", pages.url()}}});
    // The repeat fails with status 1 after the earlier records were already printed to standard
    // output.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(error_of(r).at("code"), "PROTOCOL_ERROR");
    EXPECT_EQ(error_of(r).at("message").as_string(), c.message);
    std::vector<std::string> targets;
    for (const auto& request : pages.requests()) targets.push_back(request.target);
    EXPECT_EQ(targets, c.targets);
  }
}

// Table output draws one table at the end of the walk: a walk led back to a page already listed
// prints no table, only the failure (the cursor cleaned of control characters for a person).
TEST_F(Service, ATableWalkLedBackToAPageAlreadyListedPrintsOnlyTheFailure) {
  // The cursor holds an escape sequence; in the message it shows as "sx", so the whole sequence is
  // removed, not just its ESC character.
  service.script("GET", "/api/v1/clients",
                 Reply::json(200, R"({"data":[{"id":"c1"}],"page":{"nextCursor":"s\u001b[2Jx"}})"));
  service.script("GET", "/api/v1/clients",
                 Reply::json(200, R"({"data":[{"id":"c2"}],"page":{"nextCursor":"s\u001b[2Jx"}})"));
  service.script("GET", "/api/v1/clients",
                 Reply::json(200, R"({"data":[{"id":"c3"}],"page":{"nextCursor":null}})"));
  RunOptions options = with_token();
  // With standard error a terminal, the failure is the person's "error:" line rather than JSON.
  options.stderr_terminal = true;
  Result r = quenlor.run({"clients", "list", "--all"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "error: clients.listClients pointed back to cursor sx, which was already listed; a "
            "list should not repeat.\n");
  // The repeat is caught after the second reply, so the third, last page is never fetched.
  EXPECT_EQ(requests().size(), 2u);
}

// The "More:" line under a list page offers only flags its command takes: each one it names is
// accepted by that command.
TEST_F(Service, TheMoreLineOffersOnlyFlagsTheCommandTakes) {
  // One list command: its words, the route it calls, and the "More:" line expected under its first
  // page.
  struct Case {
    std::vector<std::string> words;
    std::string path;
    std::string more;
  };
  // activity list offers only --cursor, while clients list and the same operation through `op run`
  // also offer --all.
  const std::vector<Case> cases{
      {{"activity", "list"}, "/api/v1/agent-access/activity", "More: add --cursor n2\n"},
      {{"clients", "list"}, "/api/v1/clients", "More: add --cursor n2 (or --all for every page)\n"},
      {{"op", "run", "clients.listClients"},
       "/api/v1/clients",
       "More: add --cursor n2 (or --all for every page)\n"},
  };
  // The first page has a next cursor, so its table is followed by a blank line and the "More:"
  // line; the last page has none and prints no such line.
  const std::string first = R"({"data":[{"id":"e1"}],"page":{"nextCursor":"n2"}})";
  const std::string last = R"({"data":[{"id":"e2"}],"page":{"nextCursor":null}})";
  // Each case runs the bare command on one first page, then reruns with each flag its "More:" line
  // names.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.front());
    service.script("GET", c.path, Reply::json(200, first));
    Result r = quenlor.run(c.words, with_token());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ID\ne1\n\n" + c.more);

    const std::string shown = r.out;
    // A flag is tried only if the line shows it, so activity list is never rerun with --all.
    for (std::string_view offered : {"--cursor", "--all"}) {
      if (shown.find(offered) == std::string::npos) continue;
      service.script("GET", c.path, Reply::json(200, last));
      std::vector<std::string> words = c.words;
      words.emplace_back(offered);
      // --cursor takes the cursor the line offered; --all takes no value.
      if (offered == "--cursor") words.emplace_back("n2");
      r = quenlor.run(words, with_token());
      EXPECT_EQ(r.status, 0) << offered << ": " << r.err;
      // Both reruns print the last page's table alone, so each offered flag was accepted.
      EXPECT_EQ(r.out, "ID\ne2\n") << offered;
    }
  }
}

// A name given where an id is expected is looked up with a listing filtered by q and limited to
// 10. Names match ignoring case but otherwise exactly: "Kestro" picks "kestro", not "Kestro Ltd".
TEST_F(Service, ClientNames) {
  const std::string listing = R"({"data":[{"id":"c1","name":"Kestro Ltd"},{"id":"c2","name":"kestro"},)"
                              R"({"id":"c3","name":"KESTRO"}]})";
  // Exactly one client bears the name: its id is used.
  service.script("GET", "/api/v1/clients",
                 Reply::json(200, R"({"data":[{"id":"c1","name":"Kestro Ltd"},{"id":"c2","name":"kestro"}]})"));
  service.script("GET", "/api/v1/clients/c2", Reply::json(200, R"({"id":"c2"})"));
  Result r = quenlor.run({"clients", "get", "Kestro"}, with_token());
  EXPECT_EQ(r.status, 0) << r.err;
  // get prints the fetched record as aligned key and value columns.
  EXPECT_EQ(r.out, "id  c2\n");
  // The first request is the name lookup, before the fetch of c2.
  EXPECT_EQ(requests()[0].target, "/api/v1/clients?q=Kestro&limit=10");

  // Two bear it: every listed client is a candidate.
  service.script("GET", "/api/v1/clients", Reply::json(200, listing));
  r = quenlor.run({"clients", "get", "Kestro"}, with_token());
  // With both "kestro" and "KESTRO" listed the reference is ambiguous: status 3, and every client
  // in the listing, "Kestro Ltd" included, is offered as a candidate.
  EXPECT_EQ(r.status, 3);
  auto error = error_of(r);
  EXPECT_EQ(error.at("code"), "AMBIGUOUS_REFERENCE");
  EXPECT_EQ(error.at("message"),
            "No client is named exactly \"Kestro\". Use one of these ids, or the exact name.");
  EXPECT_EQ(error.at("candidates").as_array().size(), 3u);

  // Nobody is listed.
  service.script("GET", "/api/v1/clients", Reply::json(200, R"({"data":[]})"));
  r = quenlor.run({"clients", "get", "Nobody"}, with_token());
  // An empty listing is NOT_FOUND, also with status 3.
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(error_of(r).at("code"), "NOT_FOUND");
  EXPECT_EQ(error_of(r).at("message"), "No client is called \"Nobody\".");

  // A UUID is sent as it is, without a listing.
  service.script("GET", fmt::format("/api/v1/clients/{}", uuid), Reply::json(200, "{}"));
  // Counting from here shows the UUID run made exactly one request: the fetch itself.
  const std::size_t before = requests().size();
  r = quenlor.run({"clients", "get", std::string(uuid)}, with_token());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(requests().size(), before + 1);
}

// Without a terminal nothing is asked: every missing required field is named in one message and in
// the "fields" array, and the run ends with status 2.
TEST_F(Service, MissingInputWithoutPrompts) {
  Result r = quenlor.run({"op", "run", "tasks.createTask", "--title", "Call"}, with_token());
  EXPECT_EQ(r.status, 2);
  auto error = error_of(r);
  EXPECT_EQ(error.at("code"), "MISSING_INPUT");
  EXPECT_EQ(error.at("message"), "tasks.createTask needs clientId, dueDate, assigneeId, priority, description.");
  EXPECT_EQ(error.at("fields").as_array().size(), 5u);

  // An agent at a terminal is told why nothing was asked.
  r = quenlor.run({"tasks", "get"}, with_token({.env = {{"CLAUDECODE", "1"}}, .terminal = true}));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(error_of(r).at("message"),
            "tasks.getTask needs taskId. Prompts are off because claude-code looks like an agent "
            "(CLAUDECODE); a person here can add --interactive (or set QUENLOR_INTERACTIVE=1) to "
            "be asked.");
  // Neither failing run sent anything to the service.
  EXPECT_TRUE(requests().empty());
}

// At a terminal a missing field is asked for on standard error; QUENLOR_PAGER=cat passes the
// record through unchanged.
TEST_F(Service, MissingInputAskedAtATerminal) {
  service.script("GET", fmt::format("/api/v1/tasks/{}", uuid), Reply::json(200, R"({"id":"t1","title":"Call"})"));
  Result r = quenlor.run({"tasks", "get"}, with_token({.env = {{"QUENLOR_PAGER", "cat"}},
                                                       .stdin_text = fmt::format("\n{}\n", uuid),
                                                       .terminal = true}));
  EXPECT_EQ(r.status, 0) << r.err;
  // The input is a blank line and then the UUID, so the question appears twice before it gets an
  // answer.
  EXPECT_EQ(r.err, "taskId: taskId: ") << "a blank answer asks again";
  EXPECT_EQ(r.out, "id     t1\ntitle  Call\n");
  ASSERT_EQ(requests().size(), 1u);

  // With no input at all, the question ends the run as CANCELLED with status 130 and sends
  // nothing.
  r = quenlor.run({"tasks", "get"}, with_token({.terminal = true}));
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.err,
            "taskId: "
            R"({"error":{"code":"CANCELLED","message":"Stopped: no answer.","exit_code":130,"retryable":false}})"
            "\n");
}

// `--args -` reads standard input to its end; at a terminal that end (Ctrl-D) lasts for one read
// only, yet the prompt after it must not wait for more: what follows is not its answer.
TEST_F(Service, APromptAfterArgsFromStandardInputFindsItsEnd) {
  // The input is "{}" for --args, then Ctrl-D, then a UUID that must not be taken as the answer to
  // the taskId question.
  service.script("GET", fmt::format("/api/v1/tasks/{}", uuid), Reply::json(200, R"({"id":"t1"})"));
  Result r =
      quenlor.run({"tasks", "get", "--args", "-"}, with_token({.env = {{"QUENLOR_PAGER", "cat"}},
                                                               .stdin_text = fmt::format("{{}}\n\x04{}\n", uuid),
                                                               .terminal = true}));
  // The question finds the end of input, so the run stops with 130 and the UUID after it is never
  // read as an answer.
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(r.err,
            "taskId: "
            R"({"error":{"code":"CANCELLED","message":"Stopped: no answer.","exit_code":130,"retryable":false}})"
            "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(requests().empty());
}

// A write that reaches clients needs a confirmation: without a terminal it fails with status 2 and
// the advice shown; at a terminal it asks.
TEST_F(Service, AWriteThatReachesClientsNeedsConfirming) {
  Result r = quenlor.run({"clients", "create", "--name", "Acme", "--kind", "business"}, with_token());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(error_of(r).at("message"),
            "clients.createClient reaches clients or money, and nothing here can ask you to "
            "confirm it. Add --yes to go ahead (it skips only this question: Quenlor's own "
            "approvals still apply), or --dry-run to check first.");

  r = quenlor.run({"clients", "create", "--name", "Acme", "--kind", "business"},
                  with_token({.stdin_text = "n\n", .terminal = true}));
  // Answering "n" after the summary ends the run with 130 and no request.
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.err,
            "Create a client\n  name: Acme\n  kind: business\nGo ahead? [y/N] "
            R"({"error":{"code":"CANCELLED","message":"Stopped. Nothing was sent.","exit_code":130,)"
            R"("retryable":false}})"
            "\n");
  EXPECT_TRUE(requests().empty());

  service.script("POST", "/api/v1/clients", Reply::json(201, R"({"id":"c9"})"));
  r = quenlor.run({"clients", "create", "--name", "Acme", "--kind", "business"},
                  with_token({.env = {{"QUENLOR_PAGER", "cat"}}, .stdin_text = "y\n", .terminal = true}));
  // Answering "y" sends the write, and its idempotency key is reported in plain text on standard
  // error.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "id  c9\n");
  EXPECT_EQ(requests().size(), 1u);
  EXPECT_NE(r.err.find("Idempotency key: "), std::string::npos) << r.err;
}

// Programs the command starts get its environment without the service token.
TEST_F(Service, ThePagerGetsTheEnvironmentWithoutTheServiceToken) {
  // Six records make a header and six rows, taller than the five lines LINES sets below, and the
  // test expects this table to go through the pager.
  service.script("GET", "/api/v1/clients",
                 Reply::json(200, R"({"data":[{"id":"c1"},{"id":"c2"},{"id":"c3"},{"id":"c4"},)"
                                  R"({"id":"c5"},{"id":"c6"}]})"));
  const auto seen = quenlor.home() / "pager-environment";
  // The pager command saves its environment to a file and then passes the table on through cat.
  Result r = quenlor.run(
      {"clients", "list"},
      with_token(
          {.env = {{"QUENLOR_PAGER", "env > '" + seen.string() + "'; cat"}, {"LINES", "5"}, {"COLUMNS", "80"}},
           .terminal = true}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("ID\n")) << "the list went through the pager: " << r.out;
  const std::string environment = read_file(seen);
  // A newline is put in front so that QUENLOR_HOST must start a line, the first line included,
  // rather than end another variable's name.
  EXPECT_NE(("\n" + environment).find("\nQUENLOR_HOST=" + service.url() + "\n"), std::string::npos) << environment;
  // Neither the token's name nor its value reaches the pager.
  EXPECT_EQ(environment.find("QUENLOR_TOKEN"), std::string::npos) << environment;
  EXPECT_EQ(environment.find("svc-token"), std::string::npos) << environment;
}

// `api` sends raw requests: -f fields become the query of a GET, --field fields become the JSON
// body of a POST, and a path without /api/v1 gets it added.
TEST_F(Service, RawApiCalls) {
  service.script("GET", "/api/v1/clients", Reply::json(200, R"({"data":[]})"));
  service.script("POST", "/api/v1/notes", Reply::json(201, R"({"id":"n1"})"));
  Result r =
      quenlor.run({"api", "GET", "/api/v1/clients", "-f", "q=harbor", "-f", "limit=5", "--json"}, with_token());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"data\":[]}\n");
  r = quenlor.run({"api", "post", "/notes", "--field", "count=5", "--field", "name=Ann", "--json"}, with_token());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"id\":\"n1\"}\n");

  const auto sent = requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].target, "/api/v1/clients?q=harbor&limit=5");
  EXPECT_EQ(sent[1].method, "POST");
  // The field count=5 is sent as the number 5, not as a string.
  EXPECT_EQ(sent[1].body, R"({"count":5,"name":"Ann"})");
  // Unlike `clients create`, a raw POST is sent without an idempotency key.
  EXPECT_EQ(sent[1].header("idempotency-key"), std::nullopt);

  // A 404 ends the run with status 3, and the message is the reply's "detail".
  service.script("GET", "/api/v1/missing", Reply::json(404, R"({"code":"NOT_FOUND","detail":"No such thing."})"));
  r = quenlor.run({"api", "GET", "/missing"}, with_token());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(error_of(r).at("message"), "No such thing.");
}

// approvals list shows pending requests as a table: an em dash where a value is missing, and a
// stepUp of "none" shown as a keypress check.
TEST_F(Service, ApprovalsWaitingForAPerson) {
  service.script("GET", "/api/v1/agent-access/me/approval-requests",
                 Reply::json(200, R"({"data":{"requests":[{"id":"ap_1","operation":)"
                                  R"({"name":"Send an invoice","risk":"high_risk"},"stepUp":"none"}]}})"));
  Result r = quenlor.run({"approvals", "list"}, with_token());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "ID    ACTION           APP  RISK       CHECK     EXPIRES\n"
            "ap_1  Send an invoice  \u2014    high_risk  keypress  \u2014\n");
  // Standard error tells how to approve a request or see its input.
  EXPECT_EQ(r.err,
            "Approve with `quenlor approvals approve <id>`, or see the exact input with `quenlor "
            "approvals get <id>`.\n");
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_EQ(requests()[0].method, "GET");
  EXPECT_EQ(requests()[0].header("authorization"), "Bearer svc-token");
}

// An agent sign-in stored in a file, and a service that answers its MCP call with
// confirmation_required: the run ends with status 7 and records the pending approval.
TEST_F(Service, AnAgentsWriteWaitsForApprovalWithExitSeven) {
  const Issuer issuer = Issuer::parse(service.url()).value();
  auto credential =
      Credential::create(CredentialKind::agent, issuer, service.url("/api/mcp"), SecretText("agent-1")).value();
  std::filesystem::create_directories(quenlor.config_dir());
  ASSERT_TRUE(store::open(StoreKind::file, quenlor.config_dir())
                  .value()
                  ->save(ProfileKey::create(issuer, "agent").value(), credential));
  std::ofstream(quenlor.config_dir() / "config.json")
      << fmt::format(R"({{"profiles":{{"{}#agent":{{"store":"file","kind":"agent"}}}}}})", service.url());
  // The answer repeats the JSON-RPC id of the call it received, as a JSON-RPC reply must.
  service.handle("POST", "/api/mcp", [](const test::RecordedRequest& request) {
    const auto call = json::parse(request.body).value();
    boost::json::object answer{
        {"jsonrpc", "2.0"},
        {"id", call.as_object().at("id")},
        {"result", boost::json::object{
                       {"content", boost::json::array()},
                       {"structuredContent", boost::json::object{{"status", "confirmation_required"},
                                                                 {"confirmationId", "apr_7"},
                                                                 {"ceremony", "confirm"},
                                                                 {"approvalUrl", "https://q.example/a/apr_7"}}}}}};
    return Reply::json(200, json::to_text(answer));
  });

  // No QUENLOR_TOKEN is set, so the run uses the stored agent sign-in.
  Result r = quenlor.run({"clients", "create", "--name", "Acme", "--kind", "business", "--yes", "--json"},
                         {.env = {{"QUENLOR_HOST", service.url()}}});
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_EQ(r.out, R"({"status":"pending_approval","approval_id":"apr_7","operation_id":"clients.createClient",)"
                   R"("ceremony":"confirm","approve_url":"https://q.example/a/apr_7"})"
                   "\n");
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("authorization"), "Bearer agent-1");

  // config.json gains a "pending" entry keyed by the approval id, naming the operation, issuer and
  // profile, with revision 1 and no expiry.
  const auto saved = json::parse(read_file(quenlor.config_dir() / "config.json")).value();
  EXPECT_EQ(json::to_text(saved.as_object().at("pending")),
            fmt::format(R"({{"apr_7":{{"operationId":"clients.createClient","revision":1,"issuer":"{}",)"
                        R"("profile":"agent","expiresAt":null,"approveUrl":"https://q.example/a/apr_7"}}}})",
                        service.url()));
}

// A person's stored sign-in with a refresh token serves a command, then logout revokes and removes
// it; a second logout finds no sign-in.
TEST_F(Service, SignOutOfAStoredSignIn) {
  const Issuer issuer = Issuer::parse(service.url()).value();
  auto credential = Credential::create(CredentialKind::person, issuer, service.url("/api/v1"), SecretText("acc-1"))
                        .value()
                        .with_refresh(SecretText("ref-1"), "client-1", service.url("/token"));
  const auto key = ProfileKey::create(issuer, "default").value();
  std::filesystem::create_directories(quenlor.config_dir());
  ASSERT_TRUE(store::open(StoreKind::file, quenlor.config_dir()).value()->save(key, credential));
  std::ofstream(quenlor.config_dir() / "config.json") << fmt::format(
      R"({{"host":"{0}","profiles":{{"{0}#default":{{"store":"file","kind":"person"}}}}}})", service.url());
  // The discovery document names the revocation endpoint that logout calls.
  service.script(
      "GET", "/.well-known/oauth-authorization-server",
      Reply::json(200, fmt::format(R"({{"issuer":"{0}","authorization_endpoint":"{0}/a",)"
                                   R"("token_endpoint":"{0}/token","revocation_endpoint":"{0}/revoke"}})",
                                   service.url())));
  service.handle("POST", "/revoke", [](const test::RecordedRequest&) { return Reply::json(200, "{}"); });

  // The stored sign-in serves commands first.
  service.script("GET", "/api/v1/things", Reply::json(200, "{}"));
  // No token is set, so the host in config.json chooses the profile whose stored access token is
  // sent.
  Result r = quenlor.run({"api", "GET", "/things"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(requests().back().header("authorization"), "Bearer acc-1");

  r = quenlor.run({"auth", "logout", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, R"({"status":"signed_out","profile":"default","revoked":true,"removed":true})"
                   "\n");
  // Two revocation requests must reach /revoke; their bodies are not checked here.
  std::size_t revocations = 0;
  for (const auto& request : requests()) revocations += request.path() == "/revoke";
  EXPECT_EQ(revocations, 2u);
  const std::string saved = read_file(quenlor.config_dir() / "config.json");
  // Logout empties "profiles" but keeps "host", and writes the file indented by two spaces.
  EXPECT_EQ(saved, fmt::format("{{\n  \"host\": \"{}\",\n  \"profiles\": {{}}\n}}\n", service.url()));

  r = quenlor.run({"auth", "logout"});
  // A second logout has no sign-in left and ends with status 4.
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(error_of(r).at("message").as_string(),
            fmt::format("You're not signed in to {}. Run `quenlor auth login`.", service.url()));
}

}  // namespace
}  // namespace quenlor::e2e
