/*
 * Drives the step-up ceremony against a scripted service. Each test scripts the POST that starts a
 * step-up and the GETs that poll it, runs the ceremony with stderr captured, and checks the token
 * or failure, what was printed and which requests were sent. The fixture's executor runs on a
 * stored session, and waits() reports the sleeps taken, so polling passes without real time. The
 * cases cover when input refusal applies, the JSON and text notices, unreadable or unsendable
 * start answers, every way polling ends, and the ten-minute limit.
 */
#include "cli/approvals/step_up.h"

#include <gtest/gtest.h>

#include "approvals_fixture.h"
#include "standard_streams.h"
#include "expected_failure.h"

namespace quenlor::cli::approvals {
namespace {

using test::Redirect;
using test::Vars;

using namespace std::chrono_literals;
using test::Reply;

// A FRESH_SIGN_IN_REQUIRED cause with request_id and docs_url set. The refusal tests use it to
// show that those fields survive while only the message grows.
const Failure fresh_sign_in = [] {
  Failure f = test::expected_failure("FRESH_SIGN_IN_REQUIRED", "Approving this needs a fresh sign-in.",
                                     ExitKind::sign_in, false);
  f.request_id = "req-7";
  f.docs_url = "https://docs.example/step-up";
  return f;
}();

// Wraps the given members in data.stepUp, the shape read_started expects.
std::string started(std::string_view step_up_members) {
  return R"({"data":{"stepUp":{)" + std::string(step_up_members) + "}}}";
}

// A complete start answer. Both addresses are given, so the tests show that the complete one wins.
const std::string good_start =
    started(R"("id":"su_1","token":"stk-9","verificationUriComplete":"https://q.example/confirm?c=AB",)"
            R"("verificationUri":"https://q.example/confirm","userCode":"AB-12")");

// A 200 poll answer whose data.status is the given text.
Reply status(std::string_view s) { return Reply::json(200, R"({"data":{"status":")" + std::string(s) + R"("}})"); }

class StepUp : public test::ApprovalsTest {
protected:
  // The executor runs on a stored session, so the ceremony's requests carry a person's sign-in.
  void SetUp() override { executor_for(stored_session()); }

  // Runs one ceremony to its end on the runtime with a fixed body, {"purpose":"approvals"}. It
  // keeps what reached stderr in stderr_text for the checks that follow.
  std::expected<std::string, Failure> ceremony(Invocation& run) {
    boost::json::object body;
    body["purpose"] = "approvals";
    Redirect err(STDERR_FILENO);
    auto token = runtime->run(step_up(run, *executor, fresh_sign_in, std::move(body)));
    stderr_text = err.text();
    return token;
  }

  std::string stderr_text;
};

TEST_F(StepUp, RefusedUnderNoInputWithoutSendingAnything) {
  struct Case {
    std::string_view words;
    Vars vars;
    bool refused;
  };
  // --no-input refuses whatever the variable says. Without it, the variable refuses for "1", "no"
  // and the capitalised "False", and lets the ceremony run for empty, "0" and "false".
  const Case cases[] = {
      {"approvals approve x --no-input", {}, true},
      {"approvals approve x --no-input", {{"QUENLOR_NO_INPUT", "0"}}, true},
      {"approvals approve x --no-browser", {{"QUENLOR_NO_INPUT", "1"}}, true},
      {"approvals approve x --no-browser", {{"QUENLOR_NO_INPUT", "no"}}, true},
      {"approvals approve x --no-browser", {{"QUENLOR_NO_INPUT", "False"}}, true},
      {"approvals approve x --no-browser", {{"QUENLOR_NO_INPUT", ""}}, false},
      {"approvals approve x --no-browser", {{"QUENLOR_NO_INPUT", "0"}}, false},
      {"approvals approve x --no-browser", {{"QUENLOR_NO_INPUT", "false"}}, false},
      {"approvals approve x --no-browser --interactive", {}, false},
  };
  for (const auto& c : cases) {
    // Only runs that proceed get a start and a confirmed poll scripted, so any request from a
    // refused run would stand out.
    if (!c.refused) {
      service.script("POST", "/api/v1/terminal/step-ups", Reply::json(200, good_start));
      service.script("GET", "/api/v1/terminal/step-ups/su_1", status("confirmed"));
    }
    // Counting from this point means the requests of earlier cases don't count against this one.
    const std::size_t before = service.requests().size();
    auto token = ceremony(invocation(c.words, Format::json, c.vars));
    if (!c.refused) {
      EXPECT_EQ(token, "stk-9") << c.words;
      continue;
    }
    ASSERT_FALSE(token) << c.words;
    Failure expected = fresh_sign_in;
    expected.message =
        "Approving this needs a fresh sign-in. Quenlor needs the person to confirm it's them in "
        "the browser first, and --no-input doesn't wait for that. Run it again without --no-input.";
    EXPECT_EQ(token.error(), expected) << c.words;
    EXPECT_EQ(service.requests().size(), before) << "nothing is sent";
    EXPECT_EQ(stderr_text, "");
  }
}

TEST_F(StepUp, ShowsTheAddressAndPollsUntilConfirmed) {
  service.script("POST", "/api/v1/terminal/step-ups", Reply::json(200, good_start));
  // Three polls: pending, a numeric status that counts as still waiting, then confirmed with a
  // token of its own that must not be used.
  service.script("GET", "/api/v1/terminal/step-ups/su_1", status("pending"));
  service.script("GET", "/api/v1/terminal/step-ups/su_1", Reply::json(200, R"({"data":{"status":7}})"));
  service.script("GET", "/api/v1/terminal/step-ups/su_1",
                 Reply::json(200, R"({"data":{"status":"confirmed","token":"not-this-one"}})"));

  auto token = ceremony(invocation("approvals approve x --no-browser", Format::json));
  ASSERT_TRUE(token) << token.error().message;
  EXPECT_EQ(*token, "stk-9") << "the token of the POST's answer";
  // Each of the three polls comes after one 2 s sleep.
  EXPECT_EQ(waits(), (std::vector<std::chrono::milliseconds>{2s, 2s, 2s}));
  // In JSON form the notice is a single event line on stderr, carrying the complete address and
  // the code.
  EXPECT_EQ(
      stderr_text,
      R"({"event":"step_up_required","verification_uri":"https://q.example/confirm?c=AB","user_code":"AB-12"})"
      "\n");

  const auto posts = requests_to("/api/v1/terminal/step-ups");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(posts[0].body, R"({"purpose":"approvals"})");
  // The POST that starts the ceremony carries no step-up header of its own.
  EXPECT_EQ(posts[0].header("Quenlor-Step-Up"), std::nullopt);
  EXPECT_EQ(requests_to("/api/v1/terminal/step-ups/su_1").size(), 3u);
}

TEST_F(StepUp, TheTextForPeopleAndTheFallbacksOfTheAnswer) {
  // The complete address is a number, so the plain one is used. That one ends in an escape
  // sequence, and the answer has no user code.
  service.script("POST", "/api/v1/terminal/step-ups",
                 Reply::json(200, started(R"("id":"su_1","token":"t","verificationUriComplete":5,)"
                                          R"("verificationUri":"https://q.example/c\u001b[31m")")));
  service.script("GET", "/api/v1/terminal/step-ups/su_1", status("confirmed"));
  auto token = ceremony(invocation("approvals approve x --no-browser", Format::table));
  ASSERT_TRUE(token);
  // Table form prints sentences. The escape sequence is gone, and the missing code leaves an empty
  // gap before the comma.
  EXPECT_EQ(stderr_text,
            "Quenlor needs you to confirm it's you. Open https://q.example/c\n"
            "Check that the page shows the code , then sign in and confirm.\n")
      << "the address and code are sanitized; no code shows as empty";
}

TEST_F(StepUp, AnswersThatCantStartACeremony) {
  struct Case {
    std::string answer;
    std::string code;
    std::string message = "Quenlor's step-up answer isn't readable.";
  };
  // The message for a token that cannot be sent back as a header value.
  const std::string unsendable =
      "Quenlor sent a step-up token that can't be sent back: it holds a line break or another control character.";
  // Cases in order: a missing id, a missing token, no string address, a numeric id, no data
  // wrapper and a non-object answer, all PROTOCOL_ERROR. Then ids refused by the id check (empty,
  // 65 characters, a path). Then tokens holding CR LF or DEL.
  const Case cases[] = {
      {started(R"("token":"t","verificationUri":"https://q.example/c")"), "PROTOCOL_ERROR"},
      {started(R"("id":"su_1","verificationUri":"https://q.example/c")"), "PROTOCOL_ERROR"},
      {started(R"("id":"su_1","token":"t","verificationUriComplete":1)"), "PROTOCOL_ERROR"},
      {started(R"("id":1,"token":"t","verificationUri":"https://q.example/c")"), "PROTOCOL_ERROR"},
      {R"({"stepUp":{"id":"su_1","token":"t","verificationUri":"https://q.example/c"}})", "PROTOCOL_ERROR"},
      {"[]", "PROTOCOL_ERROR"},
      {started(R"("id":"","token":"t","verificationUri":"https://q.example/c")"), "INVALID_INPUT"},
      {started(R"("id":")" + std::string(65, 'a') + R"(","token":"t","verificationUri":"https://q.example/c")"),
       "INVALID_INPUT"},
      {started(R"("id":"../x","token":"t","verificationUri":"https://q.example/c")"), "INVALID_INPUT"},
      {started(R"("id":"su_1","token":"t\r\nX-Injected: 1","verificationUri":"https://q.example/c")"),
       "PROTOCOL_ERROR", unsendable},
      {started(R"("id":"su_1","token":"t\u007f","verificationUri":"https://q.example/c")"), "PROTOCOL_ERROR",
       unsendable},
  };
  for (const auto& c : cases) {
    service.script("POST", "/api/v1/terminal/step-ups", Reply::json(200, c.answer));
    auto token = ceremony(invocation("approvals approve x --no-browser"));
    ASSERT_FALSE(token) << c.answer;
    EXPECT_EQ(token.error().code, c.code) << c.answer;
    if (c.code == "PROTOCOL_ERROR") {
      EXPECT_EQ(token.error(), test::expected_failure("PROTOCOL_ERROR", c.message, ExitKind::failure, false));
    }
    EXPECT_EQ(stderr_text, "") << "nothing is shown";
  }
  // Each case sent exactly its one POST, so no bad start ever reached a poll.
  EXPECT_EQ(service.requests().size(), std::size(cases)) << "no poll";
}

TEST_F(StepUp, HowTheCeremonyEnds) {
  struct Case {
    std::string_view status;
    Failure failure;
  };
  // "used" and "expired" both end as this time-out, with a sign_in exit.
  const Failure lapsed = test::expected_failure("AUTHENTICATION_REQUIRED",
                                                "The confirmation ran out of time. Nothing changed; try again.",
                                                ExitKind::sign_in, false);
  const Case cases[] = {
      {"declined", test::expected_failure("CANCELLED", "You didn't confirm it in the browser. Nothing changed.",
                                          ExitKind::cancelled, false)},
      {"used", lapsed},
      {"expired", lapsed},
  };
  for (const auto& c : cases) {
    service.script("POST", "/api/v1/terminal/step-ups", Reply::json(200, good_start));
    service.script("GET", "/api/v1/terminal/step-ups/su_1", status(c.status));
    auto token = ceremony(invocation("approvals approve x --no-browser"));
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error(), c.failure) << c.status;
  }

  // A failed poll ends the ceremony with its failure.
  service.script("POST", "/api/v1/terminal/step-ups", Reply::json(200, good_start));
  service.script("GET", "/api/v1/terminal/step-ups/su_1",
                 Reply::json(403, R"({"code":"FORBIDDEN","message":"No."})"));
  auto token = ceremony(invocation("approvals approve x --no-browser"));
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().code, "FORBIDDEN");

  // A failed start, too.
  service.script("POST", "/api/v1/terminal/step-ups",
                 Reply::json(409, R"({"code":"CONFLICT","message":"Busy."})"));
  token = ceremony(invocation("approvals approve x --no-browser"));
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().code, "CONFLICT");
}

TEST_F(StepUp, GivesUpAfterTenMinutes) {
  service.script("POST", "/api/v1/terminal/step-ups", Reply::json(200, good_start));
  // handle() answers every poll with pending, unlike script(), which serves one reply.
  service.handle("GET", "/api/v1/terminal/step-ups/su_1", [](const auto&) { return status("pending"); });
  auto token = ceremony(invocation("approvals approve x --no-browser"));
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().code, "AUTHENTICATION_REQUIRED");
  // 600 s of 2 s polls gives 300 polls and 300 sleeps before the deadline check ends the loop.
  EXPECT_EQ(requests_to("/api/v1/terminal/step-ups/su_1").size(), 300u) << "one poll every 2 s";
  EXPECT_EQ(waits().size(), 300u);
}

TEST(StepUpHeader, OnePairForAHeldToken) {
  // No token gives no header pairs at all.
  EXPECT_TRUE(step_up_header(std::nullopt).empty());
  EXPECT_EQ(step_up_header("tok"), (std::vector<net::NameValue>{{"Quenlor-Step-Up", "tok"}}));
}

}  // namespace
}  // namespace quenlor::cli::approvals
