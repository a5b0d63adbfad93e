// The transport and the secrets it carries: a token renewal and a step-up token pass through it
// without leaving a copy in memory it frees. (This program replaces operator new and delete to
// look at every block it frees.)

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "executor_fixture.h"
#include "freed_memory.h"
#include "json/parse.h"

namespace quenlor::net {
namespace {

using test::ExecutorTest;
using test::FreedMemoryWatch;
using test::Reply;

constexpr std::string_view marker = "SeCrEt-7a03c5e1-ToKeN";

std::string secret(std::string_view tag) { return test::secret_text(marker, tag); }

class TransportSecrets : public ExecutorTest {
protected:
  std::uint64_t now() const { return platform::unix_seconds(clock); }
};

// The token answer is far larger than one read, so it grows many times on its way in.
TEST_F(TransportSecrets, ARenewalLeavesNoTokenInFreedMemory) {
  executor_for(stored_session(CredentialKind::person, "tok-1", now() + 10));
  std::string answer = R"({"padding":"x","access_token":")";
  answer.reserve(300'300);
  answer.append(secret("-access")).append(R"(","token_type":"Bearer","expires_in":3600,"refresh_token":")");
  answer.append(secret("-refresh")).append(R"(","more":")").append(300'000, 'p').append(R"("})");
  service.script("POST", "/oauth/token", Reply::json(200, std::move(answer)));
  service.script("GET", "/api/v1/things", Reply::json(200, "[]"));

  {
    FreedMemoryWatch watch(marker);
    ASSERT_TRUE(get("/things").has_value());
    EXPECT_EQ(watch.hits(), 0u);
  }
  EXPECT_EQ(requests_to("/api/v1/things").at(0).header("authorization"), "Bearer " + secret("-access"));
}

// The step-up token travels as an extra header, on a raw call and on an operation call.
TEST_F(TransportSecrets, AStepUpTokenIsWipedWithTheRequest) {
  executor_for(token_session());
  service.script("POST", "/api/v1/approvals/a-1/approve", Reply::json(200, "{}"));
  service.script("POST", "/api/v1/things/t-1/notes", Reply::json(201, "{}"));
  const std::vector<NameValue> headers = {{"Quenlor-Step-Up", secret("-step-up")}};
  Request request("t.addNote", json::parse(R"({"thingId":"t-1","body":"hi"})").value().as_object());
  request.headers = headers;

  {
    FreedMemoryWatch watch(marker);
    ASSERT_TRUE(runtime->run(
        rest::call_path(executor->transport(), "POST", "/approvals/a-1/approve", {}, headers, std::nullopt)));
    ASSERT_TRUE(execute(request).has_value());
    EXPECT_EQ(watch.hits(), 0u);
  }
  for (const auto& r : service.requests()) EXPECT_EQ(r.header("quenlor-step-up"), secret("-step-up")) << r.target;
}

}  // namespace
}  // namespace quenlor::net
