/*
 * Tests of `approvals wait` that run `wait_with` on the fixture's executor. A person's sign-in
 * talks to a scripted service, and an agent's talks to a catalog simulator set up by `agent()`.
 * Each test builds an invocation and may seed the "pending" records in the settings. It captures
 * standard output and standard error around the run. It then checks the result, the printed text,
 * the sleeps the fake sleeper recorded, the catalog calls made, and which pending records remain.
 */
#include "cli/approvals/wait.h"

#include <gtest/gtest.h>

#include "approvals_fixture.h"
#include "standard_streams.h"
#include "expected_failure.h"
#include "catalog_simulator.h"
#include "output/text.h"

namespace quenlor::cli::approvals {
namespace {

using test::parse;
using test::Redirect;

using namespace std::chrono_literals;
using test::CatalogSimulator;
using test::inline_result;
using test::Reply;

// The address a person's wait polls for the approval apr_1.
const std::string request = "/api/v1/agent-access/me/approval-requests/apr_1";

// Three pending records with apr_1 in the middle, so tests can check that removing apr_1 leaves
// the other two in their order.
constexpr std::string_view kept_record =
    R"({"other":{"operationId":"x"},"apr_1":{"operationId":"t.addNote","revision":3,"issuer":"i","profile":"agent",)"
    R"("expiresAt":"2026-12-13T10:00:00Z","approveUrl":"https://q.example/approve/apr_1"},"last":{}})";

// An inline result whose status is approval_pending; `more` is spliced in before the closing
// brace, e.g. `,"retryAfterSeconds":0` gives
// `{"status":"approval_pending","retryAfterSeconds":0}`.
boost::json::value pending_step(std::string_view more = "") {
  return inline_result(parse(R"({"status":"approval_pending")" + std::string(more) + "}"));
}

class Wait : public test::ApprovalsTest {
protected:
  struct Ran {
    CommandResult result;
    std::string out;
    std::string err;
  };

  // Runs one wait as the command would: it parses --timeout first (every test here expects it to
  // parse) and takes the first positional word as the approval id. Both streams are redirected
  // only around the run itself.
  Ran wait(std::string_view words, Format format = Format::json, std::string_view pending = "") {
    Invocation& run = invocation(words, format);
    // An empty `pending` leaves the settings as the fixture made them, for waits started
    // elsewhere.
    if (!pending.empty()) run.settings.doc["pending"] = parse(pending);
    const auto timeout = wait_timeout(run);
    EXPECT_TRUE(timeout);
    Redirect out(STDOUT_FILENO);
    Redirect err(STDERR_FILENO);
    // `out` and `err` are read only after the run has finished, so they hold everything the wait
    // wrote.
    Ran ran{runtime->run(wait_with(run, *executor, run.line.positionals.front(), *timeout)), "", ""};
    ran.out = out.text();
    ran.err = err.text();
    return ran;
  }

  // The pending records left in the settings document of the last run.
  std::string pending_left() const { return text::compact(run_->settings.doc.at("pending")); }

  // Each catalog call as "tool compact-arguments", so a test can compare a whole call as one
  // string.
  std::vector<std::string> wait_calls() const {
    std::vector<std::string> calls;
    for (const auto& call : simulator->calls()) calls.push_back(call.tool + " " + text::compact(call.arguments));
    return calls;
  }

  // Switches to an agent's stored session and makes a fresh simulator over the same service, which
  // also clears the calls recorded before.
  void agent() {
    executor_for(stored_session(CredentialKind::agent));
    simulator = std::make_unique<CatalogSimulator>(service);
  }

  std::unique_ptr<CatalogSimulator> simulator;
};

// Three polls: a found request and a `null` body both count as still waiting. Only the 404 ends
// the wait, as a success.
TEST_F(Wait, APersonPollsUntilTheRequestIsNoLongerThere) {
  executor_for(stored_session());
  service.script("GET", request, Reply::json(200, R"({"data":{"id":"apr_1"}})"));
  service.script("GET", request, Reply::json(200, "null"));
  service.script("GET", request, Reply::json(404, R"({"code":"NOT_FOUND","message":"gone"})"));
  Ran ran = wait("approvals wait apr_1");
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  EXPECT_EQ(ran.out, "{\"id\":\"apr_1\",\"status\":\"decided\"}\n");
  EXPECT_EQ(ran.err, "") << "no notice for a person";
  // One 3 s pause after each poll that found the request still waiting; none after the final one.
  EXPECT_EQ(waits(), (std::vector<std::chrono::milliseconds>{3s, 3s}));

  // A 410 whose body is not JSON also ends the wait. The table format prints a sentence instead of
  // the JSON record.
  service.script("GET", request, Reply::json(410, "<html>gone</html>"));
  ran = wait("approvals wait apr_1", Format::table);
  ASSERT_TRUE(ran.result);
  EXPECT_EQ(ran.out, "apr_1 is no longer waiting: it was decided or it lapsed.\n");
}

// A time-out of 0 still polls once, then fails as pending. The failure is not retryable and exits
// as pending_approval.
TEST_F(Wait, APersonsWaitRunsOutOrFails) {
  executor_for(stored_session());
  service.handle("GET", request, [](const auto&) { return Reply::json(200, "{}"); });
  Ran ran = wait("approvals wait apr_1 --timeout 0");
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error(),
            test::expected_failure("APPROVAL_PENDING", "apr_1 is still waiting for a decision.",
                                   ExitKind::pending_approval, false));
  EXPECT_EQ(requests_to(request).size(), 1u);

  ran = wait("approvals wait apr_1 --timeout 7");
  ASSERT_FALSE(ran.result);
  // The count includes the one poll of the earlier run; a 7 s time-out adds four polls.
  EXPECT_EQ(requests_to(request).size(), 1u + 4u) << "at 0, 3, 6 and 9 s";

  // A refusal from the service ends the wait at once with the service's own code, not as pending.
  service.script("GET", request, Reply::json(403, R"({"code":"FORBIDDEN","message":"no"})"));
  ran = wait("approvals wait apr_1");
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().code, "FORBIDDEN");
}

// Four steps: three pending answers, then the operation's result, which is printed as the outcome.
TEST_F(Wait, AnAgentRepeatsTheCallUntilItIsDecided) {
  agent();
  simulator->on_wait("apr_1",
                     {pending_step(R"(,"retryAfterSeconds":0)"), pending_step(R"(,"retryAfterSeconds":90)"),
                      pending_step(), inline_result(parse(R"({"id":"note-1"})"))});
  const Ran ran = wait("approvals wait apr_1", Format::table, kept_record);
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  // The retry hints become the pauses: a hint of 0 is waited as 1 s, 90 as 30 s, and a missing
  // hint as 2 s.
  EXPECT_EQ(waits(), (std::vector<std::chrono::milliseconds>{1s, 30s, 2s}));
  EXPECT_EQ(
      ran.err,
      "Waiting for a person to decide in Quenlor (up to 300 s). Ctrl-C stops waiting; the request stays open.\n");
  EXPECT_EQ(ran.out, "id  note-1\n");
  const auto calls = wait_calls();
  ASSERT_EQ(calls.size(), 4u);
  // The first call takes the operation and revision from the kept record and the approval id as
  // confirmationId. It asks for a 20 s hold, the longest, because 300 s remain.
  EXPECT_EQ(
      calls[0],
      R"(quenlor_catalog_write {"operationId":"t.addNote","revision":3,"confirmationId":"apr_1","waitSeconds":20})");
  EXPECT_EQ(pending_left(), R"({"other":{"operationId":"x"},"last":{}})") << "the others keep their order";
}

// A refusal fails with the service's nextStep as its message and removes the kept record. JSON
// output gets no notice on standard error.
TEST_F(Wait, AnAgentsRequestThatEnded) {
  agent();
  simulator->on_wait("apr_1",
                     {inline_result(parse(R"({"status":"approval_declined","nextStep":"Ask Ana first."})"))});
  Ran ran = wait("approvals wait apr_1", Format::json, kept_record);
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error(),
            test::expected_failure("APPROVAL_DECLINED", "Ask Ana first.", ExitKind::denied, false));
  EXPECT_EQ(pending_left(), R"({"other":{"operationId":"x"},"last":{}})");
  EXPECT_EQ(ran.err, "") << "no notice in machine output";

  // With no kept record, --operation names the operation. A missing nextStep gives the default
  // message, and the emptied pending object is still saved.
  simulator->on_wait("apr_2", {inline_result(parse(R"({"status":"approval_declined"})"))});
  ran = wait("approvals wait apr_2 --operation t.addNote");
  EXPECT_EQ(ran.result.error().message, "The person declined it. Nothing changed.");
  EXPECT_EQ(pending_left(), "{}") << "saved even without a record";

  // An empty nextStep also falls back to the default message. A lapsed request exits as a
  // conflict, not as denied.
  simulator->on_wait("apr_3", {inline_result(parse(R"({"status":"approval_expired","nextStep":""})"))});
  ran = wait("approvals wait apr_3 --operation t.addNote");
  EXPECT_EQ(
      ran.result.error(),
      test::expected_failure("APPROVAL_EXPIRED", "The request lapsed. Nothing changed; start the action again.",
                             ExitKind::conflict, false));
}

// The service may send a wait's result object as the "value" of an inline result or as the
// structured content itself: a refusal reads as a refusal either way, and only a decision
// forgets the kept record.
TEST_F(Wait, AnAgentsWaitReadsTheInlineAndThePlainResultAlike) {
  // One result object, the outcome expected from it, and whether apr_1 should still be under
  // "pending" afterwards.
  struct Case {
    std::string_view result;
    CommandResult expected;
    bool record_kept;
  };
  const Case cases[] = {
      {R"({"status":"approval_declined","nextStep":"Ask Ana first."})",
       std::unexpected(test::expected_failure("APPROVAL_DECLINED", "Ask Ana first.", ExitKind::denied, false)),
       false},
      {R"({"status":"approval_expired"})",
       std::unexpected(test::expected_failure("APPROVAL_EXPIRED",
                                              "The request lapsed. Nothing changed; start the action again.",
                                              ExitKind::conflict, false)),
       false},
      {R"({"status":"approval_withdrawn","nextStep":"Withdrawn by Ana."})",
       std::unexpected(
           test::expected_failure("APPROVAL_WITHDRAWN", "Withdrawn by Ana.", ExitKind::conflict, false)),
       false},
      {R"({"status":"approval_pending","retryAfterSeconds":1})", ExitKind::pending_approval, true},
      {R"({"status":"done","id":"note-1"})", ExitKind::ok, false},
  };
  // Each case is run twice: once as the value of an inline result, once as plain structured
  // content.
  for (const bool plain : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (plain ? "plain " : "inline ") << c.result);
      // A fresh session and simulator per case, and cleared sleeps, so nothing carries over
      // between cases.
      agent();
      const boost::json::value result = parse(c.result);
      simulator->on_wait("apr_1", {plain ? test::plain_result(result.as_object()) : inline_result(result)});
      sleeper.waits.clear();
      // With a 3 s time-out and a 1 s retry hint, a request that stays pending is paused on three
      // times, 1 s each.
      const Ran ran = wait("approvals wait apr_1 --timeout 3", Format::json, kept_record);
      EXPECT_EQ(ran.result, c.expected);
      if (c.record_kept) {
        EXPECT_NE(pending_left().find("apr_1"), std::string::npos) << "the record stays";
        EXPECT_EQ(waits(), (std::vector<std::chrono::milliseconds>{1s, 1s, 1s})) << "it went on waiting";
        EXPECT_NE(ran.out.find(R"("status":"pending_approval","approval_id":"apr_1")"), std::string::npos)
            << ran.out;
      } else {
        EXPECT_EQ(pending_left(), R"({"other":{"operationId":"x"},"last":{}})") << "the record is forgotten";
        EXPECT_TRUE(waits().empty());
      }
      // Only the decided case prints; its result object is written out unchanged.
      if (c.expected == CommandResult(ExitKind::ok)) {
        EXPECT_EQ(ran.out, "{\"status\":\"done\",\"id\":\"note-1\"}\n");
      }
    }
  }
}

// A 30 s retry hint with 5 s left: the single pause is cut to the 5 s remaining. The first call's
// hold is 5, not 20; the call after the deadline asks for 0.
TEST_F(Wait, AnAgentsTimeOutPrintsThePendingApproval) {
  agent();
  simulator->on_wait("apr_1", {pending_step(R"(,"retryAfterSeconds":30)")});
  Ran ran = wait("approvals wait apr_1 --timeout 5", Format::json, kept_record);
  ASSERT_TRUE(ran.result);
  EXPECT_EQ(*ran.result, ExitKind::pending_approval);
  EXPECT_EQ(waits(), (std::vector<std::chrono::milliseconds>{5s})) << "only the time left";
  const auto calls = wait_calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].find(R"("waitSeconds":5)"), std::string::npos);
  EXPECT_NE(calls[1].find(R"("waitSeconds":0)"), std::string::npos);
  EXPECT_EQ(
      ran.out,
      R"({"status":"pending_approval","approval_id":"apr_1","operation_id":"t.addNote","ceremony":"confirm",)"
      R"("approve_url":"https://q.example/approve/apr_1","expires_at":"2026-12-13T10:00:00Z"})"
      "\n");
  EXPECT_NE(pending_left().find("apr_1"), std::string::npos) << "the record stays";

  // Started elsewhere: no record, so no address or expiry; a time-out of 0 makes one call.
  ran = wait("approvals wait apr_1 --timeout 0 --operation t.addNote");
  // Without a kept record the printed record lacks approve_url and expires_at. The revision comes
  // from the agent catalog, here 3.
  EXPECT_EQ(*ran.result, ExitKind::pending_approval);
  EXPECT_EQ(
      ran.out,
      R"({"status":"pending_approval","approval_id":"apr_1","operation_id":"t.addNote","ceremony":"confirm"})"
      "\n");
  EXPECT_NE(wait_calls().back().find(R"("revision":3,"confirmationId":"apr_1","waitSeconds":0)"),
            std::string::npos)
      << "the revision from the catalog";
}

// An agent with neither a kept record nor --operation cannot rebuild the call, so the wait fails
// as a usage error.
TEST_F(Wait, WhatAnAgentsWaitNeedsToKnow) {
  agent();
  Ran ran = wait("approvals wait apr_1");
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error(),
            test::expected_failure(
                "MISSING_INPUT",
                "This computer didn't start apr_1. Add --operation <operation_id> (and --revision) from its "
                "exit-7 result.",
                ExitKind::usage, false));

  // A --revision that is not a number fails even when a kept record holds a revision.
  ran = wait("approvals wait apr_1 --revision x", Format::json, kept_record);
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().message, "--revision is a whole number.");

  // An operation missing from the agent catalog is refused before any call is made.
  ran = wait("approvals wait apr_1 --operation t.getThing --revision 4");
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error(),
            test::expected_failure("UNKNOWN_COMMAND", "t.getThing is not in the agent catalog.", ExitKind::usage,
                                   false));
  EXPECT_TRUE(simulator->calls().empty());

  simulator->on_wait("apr_1", {pending_step()});
  // The explicit --revision 9 replaces the record's revision 3 in the call.
  ran = wait("approvals wait apr_1 --timeout 0 --revision 9", Format::json, kept_record);
  EXPECT_NE(wait_calls().back().find(R"("revision":9)"), std::string::npos) << "--revision wins over the record";
}

// The last --timeout wins, and a leading "+" is allowed. 0 and 2^64 - 1 are the bounds; one more
// than that, an empty value, a unit suffix, a sign alone or a minus all fail.
TEST_F(Wait, TheTimeOutIsWholeSeconds) {
  struct Case {
    std::string_view words;
    std::optional<std::uint64_t> seconds;
  };
  const Case cases[] = {
      {"approvals wait a", 300},
      {"approvals wait a --timeout 5 --timeout 7", 7},
      {"approvals wait a --timeout +12", 12},
      {"approvals wait a --timeout 0", 0},
      {"approvals wait a --timeout 18446744073709551615", 18446744073709551615ull},
      {"approvals wait a --timeout 18446744073709551616", std::nullopt},
      {"approvals wait a --timeout=", std::nullopt},
      {"approvals wait a --timeout 5s", std::nullopt},
      {"approvals wait a --timeout -1", std::nullopt},
      {"approvals wait a --timeout +", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto timeout = wait_timeout(invocation(c.words));
    if (c.seconds) {
      EXPECT_EQ(timeout, *c.seconds) << c.words;
    } else {
      ASSERT_FALSE(timeout) << c.words;
      EXPECT_EQ(timeout.error(),
                test::expected_failure("INVALID_INPUT", "--timeout is in whole seconds.", ExitKind::usage, false));
    }
  }
}

// The largest accepted time-out still runs an ordinary wait: one poll that finds the request, then
// a 404 that ends it as a success.
TEST_F(Wait, AHugeTimeOutStillWaits) {
  executor_for(stored_session());
  service.script("GET", request, Reply::json(200, "{}"));
  service.script("GET", request, Reply::json(404, "{}"));
  const Ran ran = wait("approvals wait apr_1 --timeout 18446744073709551615");
  EXPECT_TRUE(ran.result) << ran.result.error().message;
}

}  // namespace
}  // namespace quenlor::cli::approvals
