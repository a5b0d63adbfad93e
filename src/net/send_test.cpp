// The send loop against the fake service: waits are read from the recording sleeper.

#include <chrono>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "executor_fixture.h"
#include "silent_port.h"

namespace quenlor::net {
namespace {

using test::ExecutorTest;
using test::Fault;
using test::Reply;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

// This is the target path of the fixture's get("/things") and post("/things").
constexpr auto things = "/api/v1/things";

// Every rate-limit reply carries a request id. Retry-After is added only when given, so a call
// with no argument tests the absent-header case.
Reply too_many(std::optional<std::string> retry_after = std::nullopt) {
  Reply reply = Reply::json(429, R"({"code":"RATE_LIMITED","detail":"Slow down."})");
  if (retry_after) reply.with_header("Retry-After", *retry_after);
  return reply.with_header("X-Request-Id", "req-429");
}

class SendLoop : public ExecutorTest {
protected:
  void SetUp() override { executor_for(token_session()); }
};

// Five answers: the first request plus the four rate-limit waits allowed in one send. With no
// Retry-After, each wait is one second, and the failure reports retry_after 1.
TEST_F(SendLoop, RateLimitWithoutRetryAfterWaitsOneSecondFourTimesThenFails) {
  for (int i = 0; i < 5; ++i) service.script("GET", things, too_many());
  const auto answer = get("/things");
  ASSERT_FALSE(answer.has_value());
  const Failure& failure = answer.error();
  EXPECT_EQ(failure.code, "RATE_LIMITED");
  EXPECT_EQ(failure.message, "Quenlor asked for fewer requests. Try again in 1 s.");
  EXPECT_EQ(failure.kind, ExitKind::rate_limited);
  EXPECT_TRUE(failure.retryable);
  EXPECT_EQ(failure.retry_after, 1u);
  EXPECT_EQ(failure.request_id, "req-429");
  EXPECT_THAT(waits(), ElementsAre(1s, 1s, 1s, 1s));
  EXPECT_EQ(requests_to(things).size(), 5u);
}

TEST_F(SendLoop, RateLimitHonoursRetryAfterUpToThirtySeconds) {
  service.script("GET", things, too_many("30"));
  // Waits in order: 30 is honoured as it stands, 0 is raised to one second, " +2 " is parsed as 2
  // despite the spaces and sign, and a date is treated like no header, giving one second.
  service.script("GET", things, too_many("0"));  // never less than a second
  service.script("GET", things, too_many(" +2 "));
  service.script("GET", things, too_many("Wed, 21 Oct 2015 07:28:00 GMT"));  // a date counts as absent
  service.script("GET", things, Reply::json(200, R"({"data":[]})"));
  const auto answer = get("/things");
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  EXPECT_THAT(waits(), ElementsAre(30s, 1s, 2s, 1s));
}

// 31 seconds is above the 30-second limit, so the send fails with no wait and passes 31 on as
// retry_after.
TEST_F(SendLoop, RateLimitAboveThirtySecondsFailsAtOnceEvenForAWrite) {
  service.script("POST", things, too_many("31"));
  const auto answer = post("/things");
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().message, "Quenlor asked for fewer requests. Try again in 31 s.");
  EXPECT_EQ(answer.error().retry_after, 31u);
  EXPECT_TRUE(waits().empty());

  // A write is waited for like any call: the service refused it, so it did not run.
  service.script("POST", things, too_many("3"));
  // The 429 meant the write was refused, so waiting and resending it does not depend on safety.
  service.script("POST", things, Reply::json(201, R"({"id":"t-1"})"));
  EXPECT_TRUE(post("/things").has_value());
  EXPECT_THAT(waits(), ElementsAre(3s));
}

TEST_F(SendLoop, GatewayAnswersOfSafeCallsAreRetriedTwice) {
  // Three 503 answers: the first try plus the two retries allowed. A Retry-After of 0 leaves no
  // wait before each retry.
  for (int i = 0; i < 3; ++i) {
    service.script(
        "GET", things,
        Reply::json(503, R"({"code":"SERVICE_UNAVAILABLE","detail":"Busy."})").with_header("Retry-After", "0"));
  }
  const auto answer = get("/things");
  ASSERT_FALSE(answer.has_value());
  // The third answer comes back as it is, for the road to read.
  EXPECT_EQ(answer.error().code, "SERVICE_UNAVAILABLE");
  EXPECT_EQ(answer.error().message, "Busy.");
  EXPECT_TRUE(answer.error().retryable);
  EXPECT_TRUE(waits().empty()) << "a retry-after of 0 means no wait";
  EXPECT_EQ(requests_to(things).size(), 3u);
}

TEST_F(SendLoop, GatewayRetryAfterAboveThirtySecondsWaitsTheBackOff) {
  // 120 seconds is over the limit, so the first back-off of 200ms is used instead. On the next
  // retry, the 7-second Retry-After is honoured in place of the 400ms back-off.
  service.script("GET", things, Reply::json(502, "{}").with_header("Retry-After", "120"));
  service.script("GET", things, Reply::json(504, "{}").with_header("Retry-After", "7"));
  service.script("GET", things, Reply::json(200, "[]"));
  ASSERT_TRUE(get("/things").has_value());
  EXPECT_THAT(waits(), ElementsAre(200ms, 7s));
}

TEST_F(SendLoop, GatewayAnswersOfUnsafeCallsAndServerErrorsAreNotRetried) {
  // A 503 to a POST without a key is not retried.
  service.script("POST", things, Reply::json(503, R"({"code":"SERVICE_UNAVAILABLE","detail":"Busy."})"));
  const auto unsafe = post("/things");
  ASSERT_FALSE(unsafe.has_value());
  EXPECT_EQ(unsafe.error().message, "Busy. The request may have run, so check before trying again.");
  EXPECT_FALSE(unsafe.error().retryable);

  // 500 is not among the retried statuses, even for a read.
  service.script("GET", things, Reply::json(500, "{}"));
  const auto server_error = get("/things");
  ASSERT_FALSE(server_error.has_value());
  EXPECT_EQ(server_error.error().code, "HTTP_500");

  EXPECT_EQ(requests_to(things).size(), 2u);
  EXPECT_TRUE(waits().empty());
}

// The 503 leaves its connection open for the next request; the service drops that connection as
// the retry comes in, before a byte of answer, and drops the attempt after it too. Every request
// the service sees is one of the loop's own attempts, spaced by its back-off and sent to the
// target as built: a safe read and a keyed write alike.
TEST_F(SendLoop, GatewayAnswersAndDroppedConnectionsShareTheRetryCount) {
  struct Case {
    const char* name;
    const char* method;
    std::string target;
    std::function<std::expected<boost::json::value, Failure>()> call;
  };
  const std::string notes = "/api/v1/things/t1/notes";
  // The keyed write counts as safe because its key goes out on every attempt, so it follows the
  // same retry path as the read.
  const Case cases[] = {
      {"a safe read", "GET", "/api/v1/things?", [&] { return get("/things"); }},
      {"a keyed write", "POST", notes + "?",
       [&]() -> std::expected<boost::json::value, Failure> {
         Request write("t.addNote", boost::json::object{{"thingId", "t1"}, {"body", "hi"}});
         write.idempotency_key = "key-1";
         auto done = execute(write);
         if (!done) return std::unexpected(std::move(done.error()));
         return std::get<boost::json::value>(done->outcome);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the trailing "?" from the expected target to get the path the service is scripted on.
    const std::string path(c.target.substr(0, c.target.size() - 1));
    service.script(c.method, path, Reply::json(503, "{}"));
    // The 503 and two dropped connections use up the first try and both retries from the shared
    // count, so the fourth answer is never requested.
    service.script(c.method, path, Reply::failing(Fault::close_before_answer));
    service.script(c.method, path, Reply::failing(Fault::close_before_answer));
    service.script(c.method, path, Reply::json(200, "{}"));  // never reached
    // The sleeper's waits are cleared between cases, so each case sees only its own waits.
    sleeper.waits.clear();

    const auto answer = c.call();
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().code, "NETWORK_UNAVAILABLE");
    EXPECT_EQ(answer.error().message, "Quenlor couldn't connect. Try again.");
    EXPECT_EQ(answer.error().kind, ExitKind::unavailable);
    EXPECT_TRUE(answer.error().retryable);
    // Neither the 503 nor the drops carry a Retry-After, so the waits are the back-off doubled per
    // retry taken: 200ms, then 400ms.
    EXPECT_THAT(waits(), ElementsAre(200ms, 400ms));
    const auto sent = requests_to(path);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].connection, sent[0].connection) << "the retry went out on the kept connection";
    for (const auto& r : sent) {
      EXPECT_EQ(r.target, c.target);
      // The same key goes out on every attempt of the write, and no key goes out on the read.
      EXPECT_EQ(r.header("Idempotency-Key"),
                std::string(c.method) == "POST" ? std::optional<std::string>("key-1") : std::nullopt);
    }
  }
}

TEST_F(SendLoop, FailuresOnAnOpenConnectionAreRetriedOnlyForSafeCalls) {
  // When a connection drops after a POST is sent, the POST is not retried, and the message warns
  // that it may have run.
  service.script("POST", things, Reply::failing(Fault::close_before_answer));
  const auto unsafe = post("/things");
  ASSERT_FALSE(unsafe.has_value());
  EXPECT_EQ(unsafe.error().message,
            "Quenlor couldn't connect. The request may have run, so check before trying again.");
  EXPECT_FALSE(unsafe.error().retryable);
  EXPECT_EQ(requests_to(things).size(), 1u);
  EXPECT_TRUE(waits().empty());
}

TEST_F(SendLoop, ABodyThatBreaksOffIsNeverRetried) {
  // Even a read is not retried once its body has started to arrive.
  service.script("GET", things, Reply::failing(Fault::close_mid_body));
  const auto answer = get("/things");
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().code, "NETWORK_UNAVAILABLE");
  EXPECT_EQ(answer.error().message, "Quenlor couldn't connect. Try again.");
  EXPECT_EQ(requests_to(things).size(), 1u);
  EXPECT_TRUE(waits().empty());
}

TEST_F(SendLoop, TimeOutsAreRetriedOnlyForSafeCalls) {
  // A short time-out keeps the stalled requests from slowing the test.
  RetryPolicy quick;
  quick.timeout = 300ms;
  executor_for(token_session(), quick);

  service.script("POST", things, Reply::failing(Fault::stall));
  const auto unsafe = post("/things");
  ASSERT_FALSE(unsafe.has_value());
  EXPECT_EQ(unsafe.error().message, "Quenlor timed out. The request may have run, so check before trying again.");
  EXPECT_FALSE(unsafe.error().retryable);
  EXPECT_TRUE(waits().empty());

  // Three stalls cover the first GET and its two retries. The four requests counted below also
  // include the earlier POST.
  for (int i = 0; i < 3; ++i) service.script("GET", things, Reply::failing(Fault::stall));
  const auto safe = get("/things");
  ASSERT_FALSE(safe.has_value());
  EXPECT_EQ(safe.error().message, "Quenlor timed out. Try again.");
  EXPECT_TRUE(safe.error().retryable);
  EXPECT_THAT(waits(), ElementsAre(200ms, 400ms));
  EXPECT_EQ(requests_to(things).size(), 4u);
}

TEST_F(SendLoop, AConnectionThatCanNotBeMadeIsRetriedForEveryCall) {
  // The sign-in is for a port where nobody listens.
  test::SilentPort closed(false);
  auto issuer = Issuer::parse(closed.origin()).value();
  executor_for(Session::from_token(std::move(issuer), SecretText("tok-1")).value());

  const auto answer = post("/things");
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().code, "NETWORK_UNAVAILABLE");
  EXPECT_EQ(answer.error().message, "Quenlor couldn't connect. Try again.");
  EXPECT_TRUE(answer.error().retryable);
  EXPECT_THAT(waits(), ElementsAre(200ms, 400ms));
}

TEST_F(SendLoop, BearerTokenOnEveryAttemptAndNoRedirects) {
  service.script("GET", things, Reply::json(503, "{}"));
  // The 302 is not followed. It is returned as HTTP_302, and both attempts carry the bearer token.
  service.script("GET", things, Reply::redirect(302, "https://elsewhere.example/"));
  const auto answer = get("/things");
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().code, "HTTP_302");  // the redirect reaches the road unchanged
  const auto sent = requests_to(things);
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& r : sent) {
    EXPECT_EQ(r.header("authorization"), "Bearer tok-1");
    EXPECT_EQ(r.header("user-agent"), "quenlor/0.1.0");
  }
}

TEST_F(SendLoop, APathOutsideTheSignInIsCheckedInTheFormItIsSent) {
  // Each pair is a path and the target it normalizes to, all outside /api/v1. Backslashes count as
  // slashes. "/v1-other" starts with the resource text but lies outside it, so the check goes by
  // path segment, not by string prefix.
  const std::pair<const char*, const char*> cases[] = {
      {"/../admin", "/api/admin?"},
      {"/things/%2e%2e/%2E%2E/../admin", "/admin?"},
      {"/..\\..\\admin", "/admin?"},
      {"/../v1-other/x", "/api/v1-other/x?"},
  };
  for (const auto& [path, sent_as] : cases) {
    const auto answer = get(path);
    ASSERT_FALSE(answer.has_value()) << path;
    EXPECT_EQ(answer.error().code, "AUTHENTICATION_REQUIRED");
    EXPECT_EQ(answer.error().message,
              fmt::format("The saved sign-in is not for {}. Run `quenlor auth login` for that server.",
                          service.url(sent_as)));
    EXPECT_EQ(answer.error().kind, ExitKind::sign_in);
  }
  // A path that stays below the resource is sent exactly as it was checked.
  service.script("GET", "/api/v1/things/b", Reply::json(200, "{}"));
  // "a/../b" stays under the resource and is sent as the normalized /things/b.
  ASSERT_TRUE(get("/things/a/../b").has_value());
  const auto sent = service.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/api/v1/things/b?");
}

TEST_F(SendLoop, HeadersThatCouldSplitTheRequestEndTheCallBeforeAnythingIsSent) {
  // The three values hold a CR LF pair, a lone LF, and an embedded NUL; the explicit length of 3
  // is what keeps the NUL in the string.
  for (const std::string& value :
       {std::string("x\r\nX-Injected: 1"), std::string("x\n"), std::string("a\0b", 3)}) {
    const auto answer = runtime->run(
        rest::call_path(executor->transport(), "GET", "/things", {}, {{"X-Note", value}}, std::nullopt));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().code, "INVALID_INPUT");
    EXPECT_EQ(answer.error().kind, ExitKind::usage);
    EXPECT_EQ(answer.error().message,
              "The X-Note header holds a line break or another control character, so it can't be sent.");
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(SendLoop, UnsafeCallsNeverShareAConnection) {
  for (int i = 0; i < 2; ++i) {
    service.script("GET", things, Reply::json(200, "{}"));
    service.script("POST", things, Reply::json(200, "{}"));
  }
  ASSERT_TRUE(get("/things").has_value());
  ASSERT_TRUE(get("/things").has_value());
  ASSERT_TRUE(post("/things").has_value());
  ASSERT_TRUE(post("/things").has_value());
  const auto sent = service.requests();
  ASSERT_EQ(sent.size(), 4u);
  // Reads reuse the pooled connection, while each POST opens a new one.
  EXPECT_EQ(sent[0].connection, sent[1].connection) << "reads reuse the pooled connection";
  EXPECT_NE(sent[2].connection, sent[1].connection);
  EXPECT_NE(sent[3].connection, sent[2].connection);
}

}  // namespace
}  // namespace quenlor::net
