/*
 * Drives decide_with against the scripted service. Covers decision paths and bodies, per-id table
 * lines versus answers printed at the end, one step-up shared by later approvals, refusals that
 * end the command, step-up tokens rejected before reuse, bad ids, and agent sign-ins.
 */
#include "cli/approvals/decide.h"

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

// The full path the service sees, REST base included.
const std::string base = "/api/v1/agent-access/me/approval-requests/";

// The refusal that triggers the step-up; its detail opens the --no-input message.
Reply fresh_sign_in() {
  return Reply::json(403, R"({"code":"FRESH_SIGN_IN_REQUIRED","detail":"Approve again after a fresh sign-in."})");
}

class Decide : public test::ApprovalsTest {
protected:
  struct Ran {
    CommandResult result;
    std::string out;
    std::string err;
  };

  // Runs decide_with on the fixture's executor with standard output and error redirected, so
  // printed text can be compared. The parsed positionals are the ids.
  Ran decide(std::string_view words, Format format, bool approve = true, Vars vars = {}) {
    Invocation& run = invocation(words, format, std::move(vars));
    Redirect out(STDOUT_FILENO);
    Redirect err(STDERR_FILENO);
    Ran ran{runtime->run(decide_with(run, *executor, run.line.positionals, approve)), "", ""};
    ran.out = out.text();
    ran.err = err.text();
    return ran;
  }

  // Every test starts from the default stored sign-in; a test that needs an agent opens another
  // executor.
  void SetUp() override { executor_for(stored_session()); }

  // The step-up gets id su_1 and token "stk", and its status check answers confirmed at once, so
  // the ceremony completes without a person.
  void step_up_confirms() {
    service.script(
        "POST", "/api/v1/terminal/step-ups",
        Reply::json(
            200,
            R"({"data":{"stepUp":{"id":"su_1","token":"stk","verificationUri":"https://q.example/c","userCode":"C"}}})"));
    service.script("GET", "/api/v1/terminal/step-ups/su_1",
                   Reply::json(200, R"({"data":{"status":"confirmed"}})"));
  }
};

TEST_F(Decide, EachIdInTurnWithALineForPeopleOrTheAnswersAfterwards) {
  for (const char* id : {"a", "b", "c"}) {
    service.handle("POST", base + id + "/approvals", [id](const auto&) {
      return Reply::json(200, std::string(R"({"data":{"id":")") + id + R"(","status":"approved"}})");
    });
    service.handle("POST", base + id + "/declines", [id](const auto&) {
      return Reply::json(200, std::string(R"({"data":{"id":")") + id + R"("}})");
    });
  }
  Ran ran = decide("approvals approve a b c", Format::table);
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  EXPECT_EQ(ran.out, "Approved a.\nApproved b.\nApproved c.\n");
  // The first run's POST for a has an empty object body, a JSON content type, and no step-up
  // header.
  const auto posts = requests_to(base + "a/approvals");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, "{}");
  EXPECT_EQ(posts[0].header("content-type"), "application/json");
  EXPECT_EQ(posts[0].header("Quenlor-Step-Up"), std::nullopt);

  // In JSON format each answer is one line, in id order.
  ran = decide("approvals approve a b c --json", Format::json);
  EXPECT_EQ(
      ran.out,
      "{\"data\":{\"id\":\"a\",\"status\":\"approved\"}}\n{\"data\":{\"id\":\"b\",\"status\":\"approved\"}}\n"
      "{\"data\":{\"id\":\"c\",\"status\":\"approved\"}}\n");

  ran = decide("approvals decline b", Format::table, false);
  EXPECT_EQ(ran.out, "Declined b.\n");
  EXPECT_EQ(requests_to(base + "b/declines").size(), 1u);
}

TEST_F(Decide, OneStepUpServesEveryLaterApprovalOfTheCommand) {
  // The scripted refusal answers the first POST for a, and the handler answers the retry.
  service.script("POST", base + "a/approvals", fresh_sign_in());
  service.handle("POST", base + "a/approvals", [](const auto&) { return Reply::json(200, "{}"); });
  service.handle("POST", base + "b/approvals", [](const auto&) { return Reply::json(200, "{}"); });
  step_up_confirms();

  const Ran ran = decide("approvals approve a b --no-browser", Format::table);
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  EXPECT_EQ(ran.out, "Approved a.\nApproved b.\n");
  // Two approvals share a single ceremony.
  EXPECT_EQ(requests_to("/api/v1/terminal/step-ups").size(), 1u);
  const auto first = requests_to(base + "a/approvals");
  ASSERT_EQ(first.size(), 2u);
  // The first attempt has no token; the retry and b's POST both carry "stk".
  EXPECT_EQ(first[0].header("Quenlor-Step-Up"), std::nullopt);
  EXPECT_EQ(first[1].header("Quenlor-Step-Up"), "stk");
  EXPECT_EQ(requests_to(base + "b/approvals").at(0).header("Quenlor-Step-Up"), "stk");
  EXPECT_EQ(requests_to("/api/v1/terminal/step-ups").at(0).body, R"({"purpose":"approvals"})");
}

TEST_F(Decide, FreshSignInsThatEndTheCommand) {
  // A decline never steps up.
  service.script("POST", base + "a/declines", fresh_sign_in());
  Ran ran = decide("approvals decline a", Format::table, false);
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().code, "FRESH_SIGN_IN_REQUIRED");
  EXPECT_EQ(ran.result.error().kind, ExitKind::sign_in);

  // Under --no-input the ceremony refuses, with the service's own words first.
  service.script("POST", base + "a/approvals", fresh_sign_in());
  ran = decide("approvals approve a --no-input", Format::table);
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().message,
            "Approve again after a fresh sign-in. Quenlor needs the person to confirm it's them in "
            "the browser first, and --no-input doesn't wait for that. Run it again without --no-input.");
  EXPECT_EQ(ran.result.error().kind, ExitKind::sign_in);

  // A second refusal after the step-up ends the command.
  service.script("POST", base + "a/approvals", fresh_sign_in());
  service.script("POST", base + "a/approvals", fresh_sign_in());
  step_up_confirms();
  ran = decide("approvals approve a --no-browser", Format::table);
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().code, "FRESH_SIGN_IN_REQUIRED");
  // The count covers the whole test, so 1 also shows that the decline and --no-input runs made no
  // step-up request.
  EXPECT_EQ(requests_to("/api/v1/terminal/step-ups").size(), 1u) << "no second ceremony";
}

// A step-up token that can't go back in its header is the service's fault: PROTOCOL_ERROR before
// anyone is asked to confirm, and the decision is not sent again. A value the person gave that
// can't go in a header stays their input problem (the transport's INVALID_INPUT).
TEST_F(Decide, AStepUpTokenThatCanNotBeSentBackIsTheServicesFault) {
  // Once the reply is parsed, these JSON escapes become CR/LF, LF, NUL and ESC, so every token
  // holds a control character.
  for (std::string_view token : {R"(stk\r\nX-Injected: 1)", R"(stk\n)", R"(stk\u0000)", R"(s\u001bk)"}) {
    SCOPED_TRACE(token);
    // Counted from `before`, because earlier rounds posted to the same path.
    const std::size_t before = requests_to(base + "a/approvals").size();
    service.script("POST", base + "a/approvals", fresh_sign_in());
    service.script(
        "POST", "/api/v1/terminal/step-ups",
        Reply::json(200, std::string(R"({"data":{"stepUp":{"id":"su_1","token":")") + std::string(token) +
                             R"(","verificationUri":"https://q.example/c","userCode":"C"}}})"));
    const Ran ran = decide("approvals approve a --no-browser", Format::json);
    ASSERT_FALSE(ran.result);
    EXPECT_EQ(ran.result.error(),
              test::expected_failure(
                  "PROTOCOL_ERROR",
                  "Quenlor sent a step-up token that can't be sent back: it holds a line break or another "
                  "control character.",
                  ExitKind::failure, false));
    EXPECT_EQ(requests_to(base + "a/approvals").size() - before, 1u) << "the decision is not sent again";
    EXPECT_EQ(ran.err, "") << "nobody is asked to confirm";
  }
  // No round reached the status check of su_1.
  EXPECT_TRUE(requests_to("/api/v1/terminal/step-ups/su_1").empty());
  // No control character let a header through.
  for (const auto& r : service.requests()) EXPECT_EQ(r.header("X-Injected"), std::nullopt);
}

TEST_F(Decide, ABadIdStopsTheCommandAfterTheDecisionsBeforeIt) {
  service.handle("POST", base + "a/approvals", [](const auto&) { return Reply::json(200, R"({"ok":1})"); });
  // b! fails check_id after a is decided, so c is never tried.
  Ran ran = decide("approvals approve a b! c", Format::json);
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().message, "\"b!\" isn't an approval id.");
  EXPECT_EQ(ran.out, "") << "machine output prints nothing unless every id was decided";
  EXPECT_EQ(requests_to(base + "a/approvals").size(), 1u);

  ran = decide("approvals approve a b! c", Format::table);
  // In table format, a's line was already printed when b! stopped the command.
  EXPECT_EQ(ran.out, "Approved a.\n");

  service.script("POST", base + "x/approvals",
                 Reply::json(404, R"({"code":"NOT_FOUND","message":"No such request."})"));
  ran = decide("approvals approve x", Format::table);
  ASSERT_FALSE(ran.result);
  // A service refusal other than FRESH_SIGN_IN_REQUIRED is returned with its own code.
  EXPECT_EQ(ran.result.error().code, "NOT_FOUND");
}

TEST_F(Decide, AnAgentCantDecide) {
  // Replaces the executor opened in SetUp with an agent's.
  executor_for(stored_session(CredentialKind::agent));
  const Ran ran = decide("approvals approve a", Format::json);
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().code, "APPROVAL_UNAVAILABLE");
  EXPECT_EQ(ran.result.error().kind, ExitKind::denied);
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(Decide, NoIdIsMissingInputBeforeAnySignIn) {
  Invocation& run = invocation("approvals approve", Format::json);
  // Calls decide rather than decide_with, showing that the empty-id check comes before any
  // executor is opened.
  const auto result = runtime->run(approvals::decide(run, {}, true));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "MISSING_INPUT");
  EXPECT_EQ(result.error().message, "approvals needs approval_id.");
}

}  // namespace
}  // namespace quenlor::cli::approvals
