// Token renewal during requests: before a first attempt when the token is about to end, and once
// after the service refuses a token.

#include <unistd.h>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "auth/auth_failure.h"
#include "auth/file_store.h"
#include "executor_fixture.h"
#include "expected_failure.h"
#include "heard_interrupt.h"
#include "silent_port.h"

namespace quenlor::net {
namespace {

using test::ExecutorTest;
using test::Reply;
using test::token_answer;
using ::testing::ElementsAre;

constexpr auto things = "/api/v1/things";
constexpr auto token_path = "/oauth/token";

// Adds two helpers to the executor fixture: the current Unix time by the fixture's clock, and the
// Authorization header of each request to things in the order sent, with "(none)" where a request
// had no header.
class Refresh : public ExecutorTest {
protected:
  std::uint64_t now() const { return platform::unix_seconds(clock); }

  std::vector<std::string> bearers() const {
    std::vector<std::string> seen;
    for (const auto& r : requests_to(things)) seen.push_back(r.header("authorization").value_or("(none)"));
    return seen;
  }
};

// Sixty seconds left counts as ending, while the later test's 61 seconds do not, so renewal in
// advance starts at 60 seconds or less. The 503 is retried with tok-2 and no second post, since
// the renewal happens once, before the first attempt.
TEST_F(Refresh, ATokenAboutToEndIsRenewedOnceBeforeTheFirstAttempt) {
  executor_for(stored_session(CredentialKind::person, "tok-1", now() + 60));
  service.script("POST", token_path, token_answer("tok-2", "refresh-2"));
  service.script("GET", things, Reply::json(503, "{}"));
  service.script("GET", things, Reply::json(200, "[]"));
  ASSERT_TRUE(get("/things").has_value());

  const auto posts = requests_to(token_path);
  ASSERT_EQ(posts.size(), 1u);
  const auto& post = posts[0];
  ASSERT_GE(post.headers.size(), 2u);
  EXPECT_EQ(post.header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(post.header("accept"), "application/json");
  // The token post carries no bearer of its own; the refresh token travels in the form body.
  EXPECT_EQ(post.header("authorization"), std::nullopt);
  std::string resource_encoded;
  for (char c : resource()) {
    resource_encoded += c == ':' ? std::string("%3A") : c == '/' ? std::string("%2F") : std::string(1, c);
  }
  EXPECT_EQ(post.body,
            "grant_type=refresh_token&refresh_token=refresh-1&client_id=client-1&resource=" + resource_encoded);
  EXPECT_THAT(bearers(), ElementsAre("Bearer tok-2", "Bearer tok-2"));
  EXPECT_EQ(executor->transport().session().credential().expires_at(), now() + 3600);
}

// The renewal holds the command's thread while it saves the new tokens (a keychain call, a file
// replaced whole): an interrupt that came meanwhile ends the call before it is sent.
TEST_F(Refresh, AnInterruptHeardByTheRenewalEndsTheCallBeforeItIsSent) {
  // Sixty seconds left, so the call renews first, and the interrupt is heard during that renewal.
  executor_for(stored_session(CredentialKind::person, "tok-1", now() + 60));
  service.script("POST", token_path, token_answer("tok-2", "refresh-2"));
  service.script("GET", things, Reply::json(200, "[]"));
  test::hear_interrupt(*runtime);
  const auto got = get("/things");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code, "CANCELLED");
  // Nothing reaches things, yet the store already holds tok-2: the cancel comes after the save,
  // not instead of it.
  EXPECT_TRUE(requests_to(things).empty()) << "sent after the interrupt";
  EXPECT_EQ(store->load(executor->transport().session().key()).value()->access_token(), SecretText("tok-2"))
      << "the renewal that was made is kept";
}

// Neither a token with 61 seconds left nor one with no expiry at all posts to the token endpoint,
// and each of the two sessions sends tok-1 once.
TEST_F(Refresh, ATokenWithTimeLeftOrWithoutExpiryIsNotRenewedInAdvance) {
  for (std::optional<std::uint64_t> expiry :
       {std::optional<std::uint64_t>(now() + 61), std::optional<std::uint64_t>()}) {
    executor_for(stored_session(CredentialKind::person, "tok-1", expiry));
    service.script("GET", things, Reply::json(200, "[]"));
    ASSERT_TRUE(get("/things").has_value());
  }
  EXPECT_TRUE(requests_to(token_path).empty());
  EXPECT_THAT(bearers(), ElementsAre("Bearer tok-1", "Bearer tok-1"));
}

// A default stored session gets a 401 on a POST. One renewal follows, and the same POST is sent
// again with tok-2.
TEST_F(Refresh, ARefusedTokenIsRenewedAndTheCallSentAgain) {
  executor_for(stored_session());
  service.script("POST", token_path, token_answer("tok-2", "refresh-2"));
  service.script("POST", things, Reply::json(401, R"({"code":"UNAUTHENTICATED"})"));
  service.script("POST", things, Reply::json(201, R"({"id":"t-1"})"));
  const auto answer = post("/things");
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  EXPECT_EQ(answer->at("id"), "t-1");
  EXPECT_THAT(bearers(), ElementsAre("Bearer tok-1", "Bearer tok-2"));
  EXPECT_EQ(requests_to(token_path).size(), 1u);
  EXPECT_TRUE(waits().empty()) << "a refused token counts against no limit and waits for nothing";
}

// After a renewal, a second 401 is final: one post, two attempts, and AUTHENTICATION_REQUIRED
// telling the person to sign in again.
TEST_F(Refresh, ASecondRefusalEndsTheCall) {
  executor_for(stored_session());
  service.script("POST", token_path, token_answer("tok-2", "refresh-2"));
  for (int i = 0; i < 2; ++i)
    service.script("GET", things, Reply::json(401, "{}").with_header("X-Request-Id", "r-1"));
  const auto answer = get("/things");
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().code, "AUTHENTICATION_REQUIRED");
  EXPECT_EQ(answer.error().message, "Quenlor no longer accepts this sign-in. Run `quenlor auth login`.");
  EXPECT_EQ(answer.error().kind, ExitKind::sign_in);
  EXPECT_FALSE(answer.error().retryable);
  // The r-1 request id on the refused answers is not carried into this failure.
  EXPECT_EQ(answer.error().request_id, std::nullopt);
  EXPECT_EQ(requests_to(token_path).size(), 1u);
  EXPECT_EQ(requests_to(things).size(), 2u);
}

// A token session can't be renewed, so the single 401 ends the call as SignedOut for the "env"
// profile with reason expired, without a token post.
TEST_F(Refresh, ATokenFromTheEnvironmentCanNotBeRenewed) {
  executor_for(token_session());
  service.script("GET", things, Reply::json(401, "{}"));
  const auto answer = get("/things");
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), to_failure(AuthError::SignedOut{"env", SignedOutReason::expired}));
  EXPECT_EQ(answer.error().code, "AUTHENTICATION_REQUIRED");
  EXPECT_EQ(requests_to(things).size(), 1u);
}

// Covers each way the token endpoint can fail. A 503 stays a retryable SERVICE_UNAVAILABLE,
// invalid_grant means the sign-in ended, and a 200 that hands back the old refresh-1 is refused as
// not rotated.
TEST_F(Refresh, TheTokenEndpointsFailuresEndTheCall) {
  struct Case {
    Reply reply;
    Failure expected;
  };
  const Case cases[] = {
      {Reply::json(503, R"({"error":"temporarily_unavailable"})"),
       test::expected_failure("SERVICE_UNAVAILABLE", "Quenlor's sign-in service is unavailable.",
                              ExitKind::unavailable, true)},
      {Reply::json(400, R"({"error":"invalid_grant"})"),
       to_failure(AuthError::SignedOut{"default", SignedOutReason::ended})},
      {Reply::json(
           200, R"({"access_token":"tok-2","token_type":"Bearer","expires_in":60,"refresh_token":"refresh-1"})"),
       to_failure(AuthError::Unexpected{"the refresh token was not rotated"})},
  };
  for (const Case& c : cases) {
    executor_for(stored_session());
    service.script("POST", token_path, c.reply);
    service.script("POST", things, Reply::json(401, "{}"));
    const auto answer = post("/things");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), c.expected);
  }
  EXPECT_EQ(requests_to(things).size(), 3u) << "no second attempt after a failed renewal";
}

TEST_F(Refresh, AnUnreachableTokenEndpointMayAlwaysBeTriedAgain) {
  test::SilentPort closed(false);
  // Pointing the token endpoint at this port makes the renewal fail with "couldn't connect".
  token_endpoint = closed.origin() + token_path;
  executor_for(stored_session());
  service.script("POST", things, Reply::json(401, "{}"));
  const auto answer = post("/things");  // not safe to repeat, but the renewal is
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().code, "NETWORK_UNAVAILABLE");
  // The renewal is safe to repeat even though the POST it serves is not, so the message ends with
  // "Try again." and the failure stays retryable.
  EXPECT_EQ(answer.error().message, "Quenlor couldn't connect. Try again.");
  EXPECT_TRUE(answer.error().retryable);
  EXPECT_TRUE(waits().empty()) << "the token request is never retried";
}

// A renewed token that can't go in a header is the sign-in server's fault, not the person's: the
// calls end with PROTOCOL_ERROR, the session keeps the token it had, and nothing is sent with the
// new one, also by a call that waited for the renewal.
TEST_F(Refresh, ARenewedTokenThatCanNotBeSentBackIsTheServersFault) {
  const Failure expected = test::expected_failure(
      "PROTOCOL_ERROR",
      "The sign-in server sent an unexpected answer: the new access token can't be sent back in a "
      "request",
      ExitKind::failure, false);
  // As JSON texts in the token answer.
  for (std::string_view token : {"tok-2\\r\\nX-Injected: 1", "tok-2\\n", "tok\\u0001x", "tok\\u007f"}) {
    SCOPED_TRACE(token);
    executor_for(stored_session());
    service.handle("POST", token_path,
                   [token](const test::RecordedRequest&) { return token_answer(token, "refresh-2"); });
    service.handle("GET", things, [](const test::RecordedRequest&) { return Reply::json(401, "{}"); });
    const std::size_t before = requests_to(things).size();
    // Two calls are refused together. The one that renews and the one that waits for that renewal
    // both end with the same PROTOCOL_ERROR.
    auto [first, second] = runtime->run(platform::join(call_get("/things"), call_get("/things")));
    ASSERT_FALSE(first.has_value());
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(first.error(), expected);
    EXPECT_EQ(second.error(), expected);
    EXPECT_EQ(requests_to(things).size() - before, 2u) << "only the two refused attempts";
    // The token that can't be sent is never adopted, so the session still holds tok-1.
    EXPECT_TRUE(executor->transport().session().credential().access_token() == SecretText("tok-1"));
  }
  // Over all four tokens, no request gained the injected header, and every call to things carried
  // tok-1.
  for (const auto& r : service.requests()) {
    EXPECT_EQ(r.header("X-Injected"), std::nullopt);
    if (r.path() == things) {
      EXPECT_EQ(r.header("authorization"), "Bearer tok-1");
    }
  }
}

// Both calls are refused with tok-1 at the same time. They share one token post and both succeed
// with tok-2 on the second attempt.
TEST_F(Refresh, CallsRefusedTogetherRenewOnce) {
  executor_for(stored_session());
  service.handle("POST", token_path,
                 [](const test::RecordedRequest&) { return token_answer("tok-2", "refresh-2"); });
  service.handle("GET", things, [](const test::RecordedRequest& r) {
    return r.header("authorization") == "Bearer tok-2" ? Reply::json(200, "[]") : Reply::json(401, "{}");
  });
  auto [first, second] = runtime->run(platform::join(call_get("/things"), call_get("/things")));
  EXPECT_TRUE(first.has_value());
  EXPECT_TRUE(second.has_value());
  EXPECT_EQ(requests_to(token_path).size(), 1u);
}

// With ten seconds left both calls renew in advance, yet one post serves both and neither is
// refused first.
TEST_F(Refresh, CallsStartedTogetherWithAnEndingTokenRenewOnce) {
  executor_for(stored_session(CredentialKind::person, "tok-1", now() + 10));
  service.handle("POST", token_path,
                 [](const test::RecordedRequest&) { return token_answer("tok-2", "refresh-2"); });
  service.handle("GET", things, [](const test::RecordedRequest&) { return Reply::json(200, "[]"); });
  auto [first, second] = runtime->run(platform::join(call_get("/things"), call_get("/things")));
  EXPECT_TRUE(first.has_value());
  EXPECT_TRUE(second.has_value());
  EXPECT_EQ(requests_to(token_path).size(), 1u);
  EXPECT_THAT(bearers(), ElementsAre("Bearer tok-2", "Bearer tok-2"));
}

TEST_F(Refresh, ARotationStoredByAnotherProcessIsAdoptedWithoutARequest) {
  // A folder named by process id and service port keeps parallel runs of this test apart.
  const auto folder = std::filesystem::temp_directory_path() /
                      ("quenlor-net-" + std::to_string(::getpid()) + "-" + std::to_string(service.port()));
  std::filesystem::create_directories(folder);
  store = std::make_shared<FileStore>(folder);
  executor_for(stored_session());

  // Another process renews the sign-in and stores it.
  Credential renewed = executor->transport().session().credential();
  renewed = Credential::create(renewed.kind(), renewed.issuer(), renewed.resource(), SecretText("tok-2"))
                .value()
                .with_refresh(SecretText("refresh-2"), "client-1", token_endpoint);
  // A second FileStore on the same folder stands for the other process, saving tok-2 and refresh-2
  // under the session's key.
  FileStore other(folder);
  ASSERT_TRUE(other.save(executor->transport().session().key(), renewed).has_value());

  // The first attempt is refused with tok-1. Instead of posting, the transport finds the newer
  // sign-in in the store and repeats the call with tok-2.
  service.script("GET", things, Reply::json(401, "{}"));
  service.script("GET", things, Reply::json(200, "[]"));
  const auto answer = get("/things");
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  EXPECT_TRUE(requests_to(token_path).empty());
  EXPECT_THAT(bearers(), ElementsAre("Bearer tok-1", "Bearer tok-2"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quenlor::net
