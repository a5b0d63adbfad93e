// The REST road as the fake service receives it, and its answers read into values and failures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/ascii.h"
#include "executor_fixture.h"
#include "json/parse.h"

namespace quenlor::net {
namespace {

using test::ExecutorTest;
using test::Reply;
using ::testing::ElementsAre;

// Turns a JSON literal into the object an operation Request takes as input.
boost::json::object input(std::string_view json_text) { return json::parse(json_text).value().as_object(); }

// The names of the request's headers that the client itself sets, in the order sent.
std::vector<std::string> own_headers(const test::RecordedRequest& r) {
  // Drops the headers the transport adds (host, user-agent, content-length), comparing
  // case-insensitively, and keeps the order sent.
  std::vector<std::string> names;
  for (const auto& [name, value] : r.headers) {
    const bool transport = base::equals_ignoring_ascii_case(name, "host") ||
                           base::equals_ignoring_ascii_case(name, "user-agent") ||
                           base::equals_ignoring_ascii_case(name, "content-length");
    if (!transport) names.push_back(name);
  }
  return names;
}

// Checks the UUID version-4 layout: 36 characters, the version digit '4' at index 14, and a
// lower-case variant digit 8, 9, a or b at index 19.
bool is_uuid_v4(const std::string& key) {
  return key.size() == 36 && key[14] == '4' && std::string("89ab").find(key[19]) != std::string::npos;
}

class RestRoad : public ExecutorTest {
protected:
  // Each test starts with a token session, which gives the bearer token tok-1.
  void SetUp() override { executor_for(token_session()); }
};

TEST_F(RestRoad, AnOperationCallAsTheServiceReceivesIt) {
  // The thingId "a b" is placed in the path, so the scripted route expects it escaped as %20.
  service.script("POST", "/api/v1/things/a%20b/notes", Reply::json(201, R"({"id":"n-1"})"));
  Request request("t.addNote",
                  input(R"({"thingId":"a b","x-quenlor-request-grant":"g-1","body":"hi","pinned":true})"));
  request.headers = {{"Quenlor-Step-Up", "su-1"}};
  request.idempotency_key = "key-1";

  const auto done = execute(request);
  ASSERT_TRUE(done.has_value()) << done.error().message;
  EXPECT_EQ(std::get<boost::json::value>(done->outcome), json::parse(R"({"id":"n-1"})").value());
  EXPECT_EQ(done->idempotency_key, "key-1");
  EXPECT_EQ(done->operation->id, "t.addNote");

  const auto sent = service.requests();
  ASSERT_EQ(sent.size(), 1u);
  const auto& r = sent[0];
  EXPECT_EQ(r.method, "POST");
  // Even with no query pairs, the target ends in "?".
  EXPECT_EQ(r.target, "/api/v1/things/a%20b/notes?");
  // accept is set first, then the headers taken from the input and the caller, then the key, then
  // content-type when there is a body; authorization comes last, added by the executor.
  EXPECT_THAT(own_headers(r), ElementsAre("accept", "x-quenlor-request-grant", "Quenlor-Step-Up",
                                          "Idempotency-Key", "content-type", "authorization"));
  EXPECT_EQ(r.header("accept"), "application/json");
  EXPECT_EQ(r.header("x-quenlor-request-grant"), "g-1");
  EXPECT_EQ(r.header("Quenlor-Step-Up"), "su-1");
  EXPECT_EQ(r.header("Idempotency-Key"), "key-1");
  EXPECT_EQ(r.header("content-type"), "application/json");
  EXPECT_EQ(r.header("authorization"), "Bearer tok-1");
  EXPECT_EQ(r.header("user-agent"), "quenlor/0.1.0");
  EXPECT_EQ(r.body, R"({"body":"hi","pinned":true})");
}

// An array input is written as repeated pairs, and the number 10 is written as "10".
TEST_F(RestRoad, TheQueryIsFormEncodedAndAReadCarriesNoBody) {
  service.script("GET", "/api/v1/things", Reply::json(200, R"({"data":[],"page":{}})"));
  const auto done = execute(Request("t.listThings", input(R"({"q":"a b~*","tag":["x","y&z"],"limit":10})")));
  ASSERT_TRUE(done.has_value()) << done.error().message;
  // A read generates no idempotency key.
  EXPECT_EQ(done->idempotency_key, std::nullopt);
  const auto r = service.requests().at(0);
  EXPECT_EQ(r.target, "/api/v1/things?q=a+b%7E*&tag=x&tag=y%26z&limit=10");
  // With no body there is no content-type, and with no key there is no Idempotency-Key.
  EXPECT_THAT(own_headers(r), ElementsAre("accept", "authorization"));
  EXPECT_EQ(r.body, "");
}

TEST_F(RestRoad, AWriteThatReplaysKeysGetsAFreshKeyEachCall) {
  // Two answers are scripted because each execute sends exactly one request here.
  for (int i = 0; i < 2; ++i) service.script("POST", "/api/v1/things/t1/notes", Reply::json(201, "{}"));
  const Request request("t.addNote", input(R"({"thingId":"t1","body":"hi"})"));
  const auto first = execute(request);
  const auto second = execute(request);
  ASSERT_TRUE(first.has_value() && second.has_value());
  ASSERT_TRUE(first->idempotency_key && second->idempotency_key);
  EXPECT_TRUE(is_uuid_v4(*first->idempotency_key)) << *first->idempotency_key;
  EXPECT_NE(first->idempotency_key, second->idempotency_key);
  // The key is made for each call inside execute and is not stored back into the const request.
  EXPECT_EQ(request.idempotency_key, std::nullopt) << "the request is not changed";
  const auto sent = service.requests();
  EXPECT_EQ(sent.at(0).header("Idempotency-Key"), first->idempotency_key);
  EXPECT_EQ(sent.at(1).header("Idempotency-Key"), second->idempotency_key);
}

// Each case answers 503 first. A call counts as safe when it is a read or when an Idempotency-Key
// goes out. addNote gets a key even without one from the caller, so it is retried; archiveThing
// and pair send no key unless one is given. archiveThing with a caller key still counts as unsafe.
TEST_F(RestRoad, KeysAndSafetyDecideWhatIsRetried) {
  struct Case {
    const char* operation;
    const char* fields;
    std::optional<std::string> key;
    const char* method;
    const char* path;
    bool keyed;  // an Idempotency-Key header went out
    bool safe;   // a 503 is retried
  };
  const Case cases[] = {
      {"t.addNote", R"({"thingId":"t1","body":"hi"})", std::nullopt, "POST", "/api/v1/things/t1/notes", true,
       true},
      {"t.addNote", R"({"thingId":"t1","body":"hi"})", "mine", "POST", "/api/v1/things/t1/notes", true, true},
      {"t.archiveThing", R"({"thingId":"t1"})", std::nullopt, "POST", "/api/v1/things/t1/archive", false, false},
      {"t.archiveThing", R"({"thingId":"t1"})", "mine", "POST", "/api/v1/things/t1/archive", true, false},
      {"t.pair", R"({"a":"1","b":"2"})", std::nullopt, "PUT", "/api/v1/pairs", false, false},
      {"t.getThing", R"({"thingId":"t1"})", std::nullopt, "GET", "/api/v1/things/t1", false, true},
      {"t.getThing", R"({"thingId":"t1"})", "mine", "GET", "/api/v1/things/t1", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.operation << " key " << c.key.value_or("(none)"));
    service.script(c.method, c.path, Reply::json(503, R"({"code":"SERVICE_UNAVAILABLE","detail":"Busy."})"));
    // For safe cases only, the second answer is a 200, which the single retry consumes.
    if (c.safe) service.script(c.method, c.path, Reply::json(200, "{}"));
    Request request(c.operation, input(c.fields));
    request.idempotency_key = c.key;
    // The service keeps requests from earlier cases, so this case's requests are counted from this
    // index.
    const std::size_t before = service.requests().size();
    const auto done = execute(request);
    const auto sent = service.requests();
    const auto& first = sent.at(before);
    EXPECT_EQ(first.header("Idempotency-Key").has_value(), c.keyed);
    if (c.key) {
      EXPECT_EQ(first.header("Idempotency-Key"), c.key);
    }
    if (c.safe) {
      EXPECT_TRUE(done.has_value());
      EXPECT_EQ(sent.size() - before, 2u);
    } else {
      ASSERT_FALSE(done.has_value());
      // An unsafe 503 gets the "may have run" sentence and is not marked retryable.
      EXPECT_EQ(done.error().message, "Busy. The request may have run, so check before trying again.");
      EXPECT_FALSE(done.error().retryable);
      EXPECT_EQ(sent.size() - before, 1u);
    }
  }
}

TEST_F(RestRoad, CallsThatCanNotBeMadeSendNothing) {
  struct Case {
    Request request;
    const char* code;
    const char* message;
  };
  // Control characters in the key or the step-up header must be refused before anything is sent.
  Request bad_key("t.addNote", input(R"({"thingId":"t1","body":"hi"})"));
  bad_key.idempotency_key = "k\r\nX-Injected: 1";
  Request bad_step_up("t.getThing", input(R"({"thingId":"t1"})"));
  bad_step_up.headers = {{"Quenlor-Step-Up", "su\n"}};
  const Case cases[] = {
      {Request("t.nothing", {}), "UNKNOWN_COMMAND",
       "There is no operation t.nothing. Search with `quenlor op search <words>`."},
      {Request("t.pair", input(R"({"c":"3"})")), "MISSING_INPUT", "t.pair needs a, b."},
      {Request("t.agentOnly", {}), "UNKNOWN_COMMAND",
       "t.agentOnly has no /api/v1 route in this version; it runs only for agent sign-ins."},
      {Request("t.getThing", input(R"({"thingId":".."})")), "INVALID_INPUT", "thingId can't be ..."},
      {Request("t.addNote", input(R"({"thingId":"t1","body":"hi","x-quenlor-request-grant":"g\n"})")),
       "INVALID_INPUT",
       "The x-quenlor-request-grant header holds a line break or another control character, so it can't be sent."},
      {bad_key, "INVALID_INPUT",
       "The Idempotency-Key header holds a line break or another control character, so it can't be sent."},
      {bad_step_up, "INVALID_INPUT",
       "The Quenlor-Step-Up header holds a line break or another control character, so it can't be sent."},
  };
  for (const Case& c : cases) {
    const auto done = execute(c.request);
    ASSERT_FALSE(done.has_value()) << c.message;
    EXPECT_EQ(done.error().code, c.code);
    EXPECT_EQ(done.error().message, c.message);
    EXPECT_EQ(done.error().kind, ExitKind::usage);
  }
  // None of the cases reached the service.
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(RestRoad, RawCallsTakeTheMethodInUpperCaseAndOnlyReadsAreSafe) {
  // Safe calls are answered 503 and then 200; the others see only the 503.
  for (const char* method : {"GET", "POST", "HEAD", "DELETE"})
    service.script(method, "/api/v1/approvals", Reply::json(503, "{}"));
  for (const char* method : {"GET", "HEAD"}) service.script(method, "/api/v1/approvals", Reply::json(200, "{}"));
  // Lower-case methods are passed through call_path and go out upper-case.
  auto call = [&](const char* method) {
    return runtime->run(
        rest::call_path(executor->transport(), method, "/approvals", {{"status", "open now"}}, {}, std::nullopt));
  };
  EXPECT_TRUE(call("get").has_value());
  EXPECT_FALSE(call("post").has_value());
  EXPECT_TRUE(call("head").has_value());
  EXPECT_FALSE(call("delete").has_value());
  std::vector<std::string> methods;
  for (const auto& r : service.requests()) methods.push_back(r.method);
  // GET and HEAD each appear twice (the 503, then the retry); POST and DELETE appear once.
  EXPECT_THAT(methods, ElementsAre("GET", "GET", "POST", "HEAD", "HEAD", "DELETE"));
  // The space in the raw call's query value is written as "+".
  EXPECT_EQ(service.requests().at(0).target, "/api/v1/approvals?status=open+now");
}

TEST_F(RestRoad, RawCallsWithBadPathsOrMethodsSendNothing) {
  struct Case {
    const char* method;
    const char* path;
    const char* message;
  };
  // These cases cover an empty path, a path with no leading slash, a path whose query holds
  // another URL, a method containing a space, and an empty method. Each is refused with
  // INVALID_INPUT before sending.
  const Case cases[] = {
      {"GET", "", " is not an /api/v1 path (start it with /)."},
      {"GET", "clients", "clients is not an /api/v1 path (start it with /)."},
      {"GET", "/clients?next=https://elsewhere.example/",
       "/clients?next=https://elsewhere.example/ is not an /api/v1 path (start it with /)."},
      {"GE T", "/clients", "GE T is not an HTTP method."},
      {"", "/clients", " is not an HTTP method."},
  };
  for (const Case& c : cases) {
    const auto answer =
        runtime->run(rest::call_path(executor->transport(), c.method, c.path, {}, {}, std::nullopt));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().code, "INVALID_INPUT");
    EXPECT_EQ(answer.error().message, c.message);
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(RestRoad, AnAgentsSignInHasNoRestRoad) {
  // This test replaces the fixture's token session with a stored agent sign-in.
  executor_for(stored_session(CredentialKind::agent));
  const auto answer = get("/approvals");
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().code, "UNKNOWN_COMMAND");
  EXPECT_EQ(answer.error().message, "`quenlor api` is for a person's or a service's sign-in.");
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(RestRoad, AnswersBecomeValuesOrFailuresWithTheirRequestIds) {
  // A 204 with an empty body becomes a JSON null instead of a failure.
  service.script("DELETE", "/api/v1/things/t1", Reply(204, "", ""));
  service.script("GET", "/api/v1/things/t2",
                 Reply::text(404, "<html>gone</html>").with_header("X-Request-Id", "req-h"));
  service.script("GET", "/api/v1/things/t3",
                 Reply::json(403, R"({"code":"FORBIDDEN","title":"Not yours.","requestId":"req-b"})")
                     .with_header("X-Request-Id", "req-h"));
  // A 200 whose body is not JSON becomes PROTOCOL_ERROR.
  service.script("GET", "/api/v1/things/t4", Reply::text(200, "not json"));

  const auto deleted =
      runtime->run(rest::call_path(executor->transport(), "DELETE", "/things/t1", {}, {}, std::nullopt));
  ASSERT_TRUE(deleted.has_value());
  EXPECT_TRUE(deleted->is_null());

  const auto html = get("/things/t2");
  ASSERT_FALSE(html.has_value());
  EXPECT_EQ(html.error().code, "HTTP_404");
  EXPECT_EQ(html.error().kind, ExitKind::not_found);
  EXPECT_EQ(html.error().request_id, "req-h");

  const auto problem = get("/things/t3");
  ASSERT_FALSE(problem.has_value());
  EXPECT_EQ(problem.error().code, "FORBIDDEN");
  EXPECT_EQ(problem.error().message, "Not yours.");
  EXPECT_EQ(problem.error().request_id, "req-b");

  const auto garbled = get("/things/t4");
  ASSERT_FALSE(garbled.has_value());
  EXPECT_EQ(garbled.error().code, "PROTOCOL_ERROR");
  EXPECT_EQ(garbled.error().message, "Quenlor sent a response that isn't JSON.");
}

}  // namespace
}  // namespace quenlor::net
