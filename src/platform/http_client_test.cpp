/*
 * Tests for HttpClient run against a FakeService over real local sockets on the runtime's loop,
 * with no proxy in between. Each test scripts the service's replies, sends requests through
 * clients made for it, and checks both the answer or failure the caller gets and what the service
 * recorded: methods, headers, bodies, targets and which connection a request came in on. Failures
 * are checked by their HttpFailure kind and timed_out flag, and refused requests by showing that
 * no connection was opened at all.
 */
#include "platform/http_client.h"

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_service.h"
#include "silent_port.h"
#include "platform/http_url.h"

namespace quenlor::platform {
namespace {

using namespace std::chrono_literals;
using test::FakeService;
using test::Fault;
using test::Reply;
using test::SilentPort;
using ::testing::ElementsAre;
using ::testing::Pair;

using Result = std::expected<HttpResponse, HttpError>;

// The constructor clears the proxy variables before the runtime and service are built, so no test
// depends on the machine's environment; the proxy test sets its own and clears it again.
class HttpClientTest : public ::testing::Test {
protected:
  HttpClientTest() {
    // Requests to the fake service go straight to it, whatever proxies the machine names.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(name);
  }

  // Each client made here has its own connection pool, so a test that wants pooling must reuse one
  // client, as the two pooled-connection tests do.
  HttpClient client_with_timeout(std::chrono::milliseconds timeout) {
    HttpClientOptions options;
    options.timeout = timeout;
    return HttpClient::create(*runtime, options).value();
  }

  // A new client per call means consecutive calls through this helper never share a connection.
  // The client is dropped once run returns the answer, which closes its pool.
  Result send(HttpRequest request, std::chrono::milliseconds timeout = 30s) {
    HttpClient client = client_with_timeout(timeout);
    return runtime->run(client.send(std::move(request)));
  }

  // Counting by path shows whether a request was repeated or whether a follow-up request (a
  // redirect target) went out.
  std::size_t requests_to(std::string_view path) const {
    std::size_t n = 0;
    for (const auto& r : service.requests()) {
      if (r.path() == path) ++n;
    }
    return n;
  }

  std::unique_ptr<Runtime> runtime = std::move(Runtime::create().value());
  FakeService service;
};

// The header list is checked in the order the service sent it, and Content-Length "14" is the
// length of the 14-character JSON body.
TEST_F(HttpClientTest, AnswersComeBackWholeWithStatusHeadersAndType) {
  service.script("GET", "/json", Reply::json(200, R"({"data":[1,2]})").with_header("X-Request-Id", "req-1"));
  service.script("GET", "/events", Reply::events({R"({"jsonrpc":"2.0","id":1})", "second"}));
  service.script("GET", "/missing", Reply::json(404, R"({"code":"NOT_FOUND"})"));

  Result json = send(HttpRequest("GET", service.url("/json")).header("accept", "application/json"));
  ASSERT_TRUE(json.has_value()) << json.error().text;
  EXPECT_EQ(json->status, 200);
  EXPECT_EQ(json->body, R"({"data":[1,2]})");
  EXPECT_EQ(json->content_type(), "application/json");
  EXPECT_THAT(json->headers, ElementsAre(Pair("Content-Type", "application/json"), Pair("X-Request-Id", "req-1"),
                                         Pair("Content-Length", "14")));

  Result events = send(HttpRequest("GET", service.url("/events")));
  ASSERT_TRUE(events.has_value());
  EXPECT_EQ(events->content_type(), "text/event-stream");
  EXPECT_EQ(events->body, "data: {\"jsonrpc\":\"2.0\",\"id\":1}\n\ndata: second\n\n");

  Result missing = send(HttpRequest("GET", service.url("/missing")));
  // Any status the server sends is returned as a value; only a transport failure gives an error.
  ASSERT_TRUE(missing.has_value());  // an error status is an answer, not a failure
  EXPECT_EQ(missing->status, 404);

  const auto sent = service.requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].header("user-agent"), "quenlor/0.1.0");
  EXPECT_EQ(sent[0].header("accept"), "application/json");
}

// Redirects are not followed, so each of the five statuses is one request to /moved, and the
// Location header is handed back untouched.
TEST_F(HttpClientTest, RedirectsComeBackAsTheyAre) {
  for (int status : {301, 302, 303, 307, 308}) {
    service.script("POST", "/moved", Reply::redirect(status, service.url("/elsewhere")));
    HttpRequest request("POST", service.url("/moved"));
    request.body = "{}";
    Result answer = send(std::move(request));
    ASSERT_TRUE(answer.has_value()) << status;
    EXPECT_EQ(answer->status, status);
    EXPECT_EQ(answer->header("location"), service.url("/elsewhere"));
  }
  EXPECT_EQ(requests_to("/moved"), 5u);
  EXPECT_EQ(requests_to("/elsewhere"), 0u);
}

// One row per request shape: content_length and content_type hold the header the service must see,
// or nullptr when it must be absent.
struct MethodCase {
  const char* method;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  const char* content_length;  // nullptr: no such header
  const char* content_type;
};

TEST_F(HttpClientTest, MethodsCarryExactlyTheirBodyAndHeaders) {
  // 2 << 20 is 2097152 bytes, a body large enough that libcurl would otherwise send "Expect:
  // 100-continue"; the check at the end of the loop shows that header never goes out.
  const std::string large(2 << 20, 'b');
  const MethodCase cases[] = {
      {"GET", "", {}, nullptr, nullptr},
      {"HEAD", "", {}, nullptr, nullptr},
      {"DELETE", "", {}, nullptr, nullptr},
      {"POST", "", {}, "0", nullptr},
      {"PUT", "", {}, "0", nullptr},
      {"PATCH", R"({"a":1})", {{"content-type", "application/json"}}, "7", "application/json"},
      {"POST",
       "grant_type=refresh_token",
       {{"content-type", "application/x-www-form-urlencoded"}},
       "24",
       "application/x-www-form-urlencoded"},
      {"POST", large, {{"content-type", "application/octet-stream"}}, "2097152", "application/octet-stream"},
  };
  // Traced through prepare: GET and DELETE without a body send no Content-Length; empty POST and
  // PUT send "0"; HEAD asks for no body, so its answer body is empty; and no row without its own
  // content-type gets one, because a blank Content-Type header is added.
  for (const MethodCase& c : cases) {
    service.script(c.method, "/m", Reply::json(200, R"({"ok":true})"));
    HttpRequest request(c.method, service.url("/m"));
    request.body = c.body;
    for (const auto& [name, value] : c.headers) request.header(name, value);
    Result answer = send(std::move(request));
    ASSERT_TRUE(answer.has_value()) << c.method << ": " << answer.error().text;
    EXPECT_EQ(answer->body, std::string(c.method) == "HEAD" ? "" : R"({"ok":true})") << c.method;

    const test::RecordedRequest sent = service.requests().back();
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.body, c.body) << c.method;
    EXPECT_EQ(sent.header("content-length"),
              c.content_length ? std::optional<std::string>(c.content_length) : std::nullopt)
        << c.method;
    EXPECT_EQ(sent.header("content-type"),
              c.content_type ? std::optional<std::string>(c.content_type) : std::nullopt)
        << c.method;
    EXPECT_FALSE(sent.header("expect").has_value()) << c.method;
  }
}

// Host and User-Agent come from libcurl; the caller's headers follow in the order given. X-Empty
// goes out as "X-Empty;" so that libcurl sends it with an empty value rather than dropping it.
TEST_F(HttpClientTest, HeadersGoOutInOrderAndEmptyValuesStay) {
  service.script("GET", "/h", Reply::json(200, "{}"));
  HttpRequest request("GET", service.url("/h"));
  request.header("accept", "application/json").header("X-Empty", "").header("X-Tab", "a\tb");
  request.sensitive_header("authorization", "Bearer secret-token");
  ASSERT_TRUE(send(std::move(request)).has_value());
  const auto sent = service.requests().back();
  std::vector<std::string> names;
  for (const auto& [name, value] : sent.headers) names.push_back(name);
  EXPECT_THAT(names, ElementsAre("Host", "User-Agent", "accept", "X-Empty", "X-Tab", "authorization"));
  EXPECT_EQ(sent.header("x-empty"), "");
  EXPECT_EQ(sent.header("x-tab"), "a\tb");
  EXPECT_EQ(sent.header("authorization"), "Bearer secret-token");
}

// A header value that would end the header line and start another never reaches the wire.
TEST_F(HttpClientTest, RefusedHeaderValuesSendNothing) {
  using namespace std::string_literals;
  // CR LF, a lone LF, a lone CR, NUL and DEL are all refused by the header value check in prepare,
  // before any easy handle exists.
  for (std::string value : {"a\r\nInjected: 1"s, "a\nInjected: 1"s, "a\rb"s, "a\0b"s, "a\x7f"s}) {
    HttpRequest request("POST", service.url("/write"));
    request.header("Idempotency-Key", value);
    Result answer = send(std::move(request));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind, HttpFailure::build);
    EXPECT_EQ(answer.error().text, "the value of header Idempotency-Key holds a control character");
  }
  HttpRequest bad_name("GET", service.url("/x"));
  bad_name.header("Bad Name", "v");
  Result refused = send(std::move(bad_name));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, HttpFailure::build);
  // No connection was accepted, so neither the refused values nor the bad header name reached the
  // service.
  EXPECT_EQ(service.connections_accepted(), 0u);
}

// timed_out is expected true exactly for the rows that end by the client's time-out, which all use
// 300 ms so the test stays quick.
struct FailureCase {
  const char* name;
  std::string url;
  std::chrono::milliseconds timeout;
  HttpFailure kind;
  bool timed_out;
};

// Each row goes through a fresh client with its own time-out. Rows with a 300 ms time-out show
// that timed_out is reported alongside the kind, whether the time-out came during the handshake,
// while waiting for the answer, or in the middle of the body.
TEST_F(HttpClientTest, EveryFailureHasItsClass) {
  SilentPort refusing(false);
  SilentPort mute(true);
  // A label longer than DNS allows: the system's resolver refuses it without asking a name
  // server, so the lookup fails at once on any machine. It still runs on libcurl's resolver
  // thread, which the ThreadSanitizer build checks here.
  const std::string unresolvable = "http://" + std::string(70, 'q') + ".example/x";
  service.script("GET", "/stall", Reply::failing(Fault::stall));
  service.script("GET", "/close", Reply::failing(Fault::close_before_answer));
  service.script("GET", "/cut", Reply::failing(Fault::close_mid_body));
  service.script("GET", "/half", Reply::failing(Fault::half_body));
  const FailureCase cases[] = {
      {"connection refused", refusing.url("http"), 30s, HttpFailure::connect, false},
      {"a host name that can't be looked up", unresolvable, 30s, HttpFailure::connect, false},
      {"TLS handshake with a plain HTTP server", service.url("/tls").replace(0, 4, "https"), 30s,
       HttpFailure::connect, false},
      {"no answer to the TLS handshake", mute.url("https"), 300ms, HttpFailure::connect, true},
      {"no answer to the request", service.url("/stall"), 300ms, HttpFailure::timeout, true},
      {"closed before answering", service.url("/close"), 30s, HttpFailure::request, false},
      {"closed in the middle of the body", service.url("/cut"), 30s, HttpFailure::body, false},
      {"body cut short by the time-out", service.url("/half"), 300ms, HttpFailure::body, true},
      {"a scheme that is not HTTP", "ftp://127.0.0.1/x", 30s, HttpFailure::build, false},
      {"a URL without a host", "http:///x", 30s, HttpFailure::build, false},
  };
  for (const FailureCase& c : cases) {
    Result answer = send(HttpRequest("GET", c.url), c.timeout);
    ASSERT_FALSE(answer.has_value()) << c.name;
    EXPECT_EQ(answer.error().kind, c.kind) << c.name << ": " << answer.error().text;
    EXPECT_EQ(answer.error().timed_out, c.timed_out) << c.name << ": " << answer.error().text;
    EXPECT_FALSE(answer.error().text.empty()) << c.name;
  }
  // "GE T" holds a space, so the method check refuses it before the URL is looked at.
  Result bad_method = send(HttpRequest("GE T", service.url("/x")));
  ASSERT_FALSE(bad_method.has_value());
  EXPECT_EQ(bad_method.error().kind, HttpFailure::build);
}

// libcurl re-sends a request by itself when a pooled connection dies before any answer. The
// service here reads the request and then closes without answering, as a server does that drops
// a kept-alive connection just as a request comes in.
TEST_F(HttpClientTest, UnsafePostIsNeverSentTwice) {
  // The warm-up leaves a pooled connection in this client. The POST is not marked repeatable, so
  // it is sent with a fresh connection forced, and the last recorded request must come in on a
  // connection other than the warm-up's.
  HttpClient client = client_with_timeout(30s);
  auto warm_up = [&] {
    service.script("GET", "/warm", Reply::json(200, "{}"));
    ASSERT_TRUE(runtime->run(client.send(HttpRequest("GET", service.url("/warm")))).has_value());
  };
  warm_up();
  // Two replies are scripted for /write; whether libcurl sent it a second time is read from the
  // count of recorded requests, not from the outcome.
  service.script("POST", "/write", Reply::failing(Fault::close_before_answer));
  service.script("POST", "/write", Reply::json(201, "{}"));
  HttpRequest write("POST", service.url("/write"));
  write.body = R"({"amount":100})";
  Result answer = runtime->run(client.send(std::move(write)));

  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().kind, HttpFailure::request);
  ASSERT_EQ(requests_to("/write"), 1u);
  const auto sent = service.requests();
  EXPECT_NE(sent.back().connection, sent.front().connection);  // it went out on a new connection
}

// A pooled connection that the service drops as the next request comes in, before a byte of
// answer: the transport reports the failure and never sends the request again by itself, so each
// request on the wire is one the caller asked for, with its target exactly as built. A request
// that may be repeated still goes out on the pooled connection.
TEST_F(HttpClientTest, ADroppedPooledConnectionEndsTheRequestWithoutASecondDelivery) {
  // Both cases mark the request repeatable, so it is allowed onto the pooled connection that the
  // warm-up opened.
  struct Case {
    const char* method;
    const char* path;
    std::string body;
  };
  const Case cases[] = {
      {"GET", "/read", ""}, {"POST", "/keyed", R"({"amount":100})"},  // a write that carries an idempotency key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    HttpClient client = client_with_timeout(30s);
    service.script("GET", "/warm", Reply::json(200, "{}"));
    ASSERT_TRUE(runtime->run(client.send(HttpRequest("GET", service.url("/warm?")))).has_value());
    service.script(c.method, c.path, Reply::failing(Fault::close_before_answer));
    service.script(c.method, c.path, Reply::json(201, "{}"));
    // The count taken here means only this request is compared; sent[before - 1] is the warm-up,
    // whose connection the request must reuse.
    const std::size_t before = service.requests().size();
    HttpRequest request(c.method, service.url(std::string(c.path) + "?"));
    request.body = c.body;
    request.repeatable = true;
    Result answer = runtime->run(client.send(std::move(request)));

    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind, HttpFailure::request) << answer.error().text;
    EXPECT_FALSE(answer.error().timed_out);
    const auto sent = service.requests();
    // When libcurl tries to send the request again, on_request_start refuses it, and finish
    // reports a request failure without timed_out.
    ASSERT_EQ(sent.size() - before, 1u) << "one delivery, not two";
    EXPECT_EQ(sent.back().connection, sent[before - 1].connection) << "it went out on the pooled connection";
    EXPECT_EQ(sent.back().target, std::string(c.path) + "?");
    EXPECT_EQ(sent.back().body, c.body);

    // The client goes on working: the next request opens a new connection.
    HttpRequest again(c.method, service.url(std::string(c.path) + "?"));
    again.body = c.body;
    again.repeatable = true;
    // The dropped connection has left the pool, so this second request opens a new one and meets
    // the 201 scripted for it.
    Result next = runtime->run(client.send(std::move(again)));
    ASSERT_TRUE(next.has_value()) << next.error().text;
    EXPECT_EQ(next->status, 201);
    EXPECT_EQ(service.requests().back().target, std::string(c.path) + "?");
  }
}

// Proxies come from the environment, as libcurl reads them (lower-case http_proxy for http).
TEST_F(HttpClientTest, ProxiesComeFromTheEnvironment) {
  // The service is scripted by the absolute URL, acting as the proxy. A .invalid name never
  // resolves, so a success can only have come through the proxy, and the recorded target stays in
  // absolute form.
  service.script("GET", "http://quenlor.invalid/api/v1/ping", Reply::json(200, R"({"via":"proxy"})"));
  ::setenv("http_proxy", service.url().c_str(), 1);
  Result answer = send(HttpRequest("GET", "http://quenlor.invalid/api/v1/ping"));
  ::unsetenv("http_proxy");

  ASSERT_TRUE(answer.has_value()) << answer.error().text;
  EXPECT_EQ(answer->body, R"({"via":"proxy"})");
  EXPECT_EQ(service.requests().back().target, "http://quenlor.invalid/api/v1/ping");
}

// Each row is checked twice: normalize_url must produce the expected path, and the service must
// receive exactly that path. Dot segments are resolved, including the percent-encoded "%2e%2E",
// and ".." above the root stops at the root. A double slash and anything after "?" are left alone,
// and a space is percent-encoded.
TEST_F(HttpClientTest, PathGoesOutExactlyAsChecked) {
  const std::pair<const char*, const char*> cases[] = {
      {"/api/v1/a/../b", "/api/v1/b"},
      {"/api/v1/./x/%2e%2E/y", "/api/v1/y"},
      {"/api/v1/../../../admin", "/admin"},
      {"/api/v1//double", "/api/v1//double"},
      {"/api/v1/x?next=/../z", "/api/v1/x?next=/../z"},
      {"/api/v1/sp ace", "/api/v1/sp%20ace"},
  };
  for (const auto& [given, expected] : cases) {
    std::string checked = normalize_url(service.url(given)).value();
    ASSERT_EQ(checked, service.url(expected));
    ASSERT_TRUE(send(HttpRequest("GET", service.url(given))).has_value()) << given;
    EXPECT_EQ(service.requests().back().target, expected) << given;
  }
}

// join runs both sends on the loop at once. /first is held until /second reaches the service, so
// sending them one after the other would let the first reach its 10 s time-out.
TEST_F(HttpClientTest, TwoRequestsRunAtOnceOnOneThread) {
  // The first answer waits until the second request has arrived: done one after the other, the
  // first would time out.
  auto second_arrived = service.gate();
  service.script("GET", "/first", Reply::json(200, R"("first")").after(second_arrived));
  service.handle("GET", "/second", [&](const test::RecordedRequest&) {
    second_arrived->open();
    return Reply::json(200, R"("second")");
  });
  HttpClient client = client_with_timeout(10s);
  auto on_this_thread = [&](const char* path) -> Task<std::pair<Result, std::thread::id>> {
    Result answer = co_await client.send(HttpRequest("GET", service.url(path)));
    co_return std::pair(std::move(answer), std::this_thread::get_id());
  };
  auto [first, second] = runtime->run(join(on_this_thread("/first"), on_this_thread("/second")));

  ASSERT_TRUE(first.first.has_value()) << first.first.error().text;
  ASSERT_TRUE(second.first.has_value()) << second.first.error().text;
  EXPECT_EQ(first.first->body, R"("first")");
  EXPECT_EQ(second.first->body, R"("second")");
  // Both coroutines resume on the test's own thread, the one that called runtime->run.
  EXPECT_EQ(first.second, std::this_thread::get_id());
  EXPECT_EQ(second.second, std::this_thread::get_id());
  const auto sent = service.requests();
  ASSERT_EQ(sent.size(), 2u);
  // Plain http is never multiplexed and no pipe wait is set for it, so the two requests run on
  // separate connections.
  EXPECT_NE(sent[0].connection, sent[1].connection);
}

// Ctrl-C in the middle of a request that would otherwise wait out its 30 s time-out: the
// interrupt wins, the transfer is dropped and its connection closed.
TEST_F(HttpClientTest, InterruptStopsAStalledRequest) {
  // The handler raises SIGINT on this process as the request arrives and then stalls, so only the
  // interrupt can end the race before the 30 s time-out.
  service.handle("GET", "/slow", [](const test::RecordedRequest&) {
    ::kill(::getpid(), SIGINT);
    return Reply::failing(Fault::stall);
  });
  HttpClient client = client_with_timeout(30s);
  auto outcome = runtime->run(race(runtime->interrupted(), client.send(HttpRequest("GET", service.url("/slow")))));

  // Index 0 is the interrupt. The losing send task is destroyed, its Transfer removes the easy
  // handle, and the service then sees the connection close.
  EXPECT_EQ(outcome.index(), 0u);
  EXPECT_EQ(requests_to("/slow"), 1u);
  EXPECT_TRUE(service.wait_until_idle());  // the client closed the connection
}

// The client lives only inside the losing task, so when sleep wins the client and its transfer go
// away together. The transfer holds the core, so the core is cleaned up last and the service sees
// the connection go idle.
TEST_F(HttpClientTest, DroppingTheClientWhileRequestsRunIsSafe) {
  service.script("GET", "/stall", Reply::failing(Fault::stall));
  auto outcome = runtime->run(race(
      [&]() -> Task<Result> {
        HttpClient client = client_with_timeout(30s);
        co_return co_await client.send(HttpRequest("GET", service.url("/stall")));
      }(),
      runtime->sleep(50ms)));
  EXPECT_EQ(outcome.index(), 1u);
  EXPECT_TRUE(service.wait_until_idle());
}

}  // namespace
}  // namespace quenlor::platform
