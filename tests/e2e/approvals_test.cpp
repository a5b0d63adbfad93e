// `approvals approve`, `approvals decline` and `approvals wait` through the built program,
// against the fake service (REST) and a stand-in for its catalog tools (MCP). A fake browser
// opener on the program's search path stands in for the desktop's.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "fake_service.h"
#include "harness.h"
#include "json/parse.h"
#include "catalog_simulator.h"

namespace quenlor::e2e {
namespace {

namespace fs = std::filesystem;
using test::CatalogSimulator;
using test::inline_result;
using test::RecordedRequest;
using test::Reply;

// Each test appends an approval id and an action, such as "apr_1/approvals", to this path.
const std::string requests = "/api/v1/agent-access/me/approval-requests/";

class Approvals : public ::testing::Test {
protected:
  // Writes a shell script named xdg-open that saves its first argument to xdg-open.arg next to
  // itself. The tests read that file to see which URL the program tried to open. owner_all makes
  // the script executable.
  void SetUp() override {
    bin_ = quenlor.home() / "bin";
    fs::create_directories(bin_);
    std::ofstream(bin_ / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.arg\"\n";
    fs::permissions(bin_ / "xdg-open", fs::perms::owner_all);
  }

  // Signs in with a token, as a person or an agent, at the fake service.
  void sign_in(bool agent) {
    std::vector<std::string> words = {"auth", "login", "--with-token", "--store", "file"};
    if (agent) words.push_back("--agent");
    // The token is passed as standard input. An agent sign-in adds --agent, and a later test
    // selects it with --profile agent.
    const Result r = run(words, "token-1\n");
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // Each run points the program at the service with --host. It also puts bin_ first on PATH, so
  // the xdg-open script is found before any system one.
  Result run(std::vector<std::string> words, std::string input = "") {
    words.push_back("--host");
    words.push_back(service.url());
    return quenlor.run(words, {.env = {{"PATH", bin_.string() + ":/usr/bin:/bin"}}, .stdin_text = input});
  }

  std::size_t count(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : service.requests()) n += r.path() == path;
    return n;
  }

  test::FakeService service;
  Quenlor quenlor;
  fs::path bin_;
};

TEST_F(Approvals, APersonApprovesAfterConfirmingInTheBrowser) {
  sign_in(false);
  // The scripted 403 with FRESH_SIGN_IN_REQUIRED is what starts the confirmation. The handler then
  // accepts only requests that carry the step-up token stk-1.
  service.script("POST", requests + "apr_1/approvals",
                 Reply::json(403, R"({"code":"FRESH_SIGN_IN_REQUIRED","detail":"Confirm it's you first."})"));
  service.handle("POST", requests + "apr_1/approvals", [](const RecordedRequest& r) {
    return r.header("Quenlor-Step-Up") == "stk-1" ? Reply::json(200, R"({"data":{"status":"approved"}})")
                                                  : Reply::json(403, R"({"code":"FORBIDDEN"})");
  });
  service.handle("POST", requests + "apr_2/approvals", [](const RecordedRequest& r) {
    return Reply::json(r.header("Quenlor-Step-Up") == "stk-1" ? 200 : 403, "{}");
  });
  service.script(
      "POST", "/api/v1/terminal/step-ups",
      Reply::json(200, R"({"data":{"stepUp":{"id":"su_9","token":"stk-1",)"
                       R"("verificationUriComplete":"https://q.example/confirm?code=WX","userCode":"WX"}}})"));
  // The status poll answers "confirmed", so the program goes on with the token it got from the
  // step-up.
  service.script("GET", "/api/v1/terminal/step-ups/su_9", Reply::json(200, R"({"data":{"status":"confirmed"}})"));

  const Result r = run({"approvals", "approve", "apr_1", "apr_2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Approved apr_1.\nApproved apr_2.\n");
  EXPECT_EQ(
      r.err,
      "Quenlor needs you to confirm it's you. Your browser is open at "
      "https://q.example/confirm?code=WX\nCheck that the page shows the code WX, then sign in and confirm.\n");
  EXPECT_EQ(read_file(bin_ / "xdg-open.arg"), "https://q.example/confirm?code=WX");
  EXPECT_EQ(count("/api/v1/terminal/step-ups"), 1u);
}

TEST_F(Approvals, DecliningAndTheFailuresOfADecision) {
  sign_in(false);
  service.handle("POST", requests + "apr_1/declines",
                 [](const auto&) { return Reply::json(200, R"({"declined":true})"); });
  Result r = run({"approvals", "decline", "apr_1", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // With --json the service's reply body is printed exactly as received, followed by a newline.
  EXPECT_EQ(r.out, "{\"declined\":true}\n");

  r = run({"approvals", "decline"});
  // A missing approval id is a usage error with exit status 2.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("approvals needs approval_id."), std::string::npos) << r.err;

  r = run({"approvals", "approve", "apr_1", "--no-input"});
  // No reply is set up for approving apr_1 in this test, and the expected exit status is 3.
  EXPECT_EQ(r.status, 3) << "the fake service has no such approval: " << r.err;

  sign_in(true);
  r = run({"approvals", "approve", "apr_1", "--profile", "agent"});
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_NE(r.err.find("APPROVAL_UNAVAILABLE"), std::string::npos);
}

// With --timeout 0 and a reply whose data carries no status, the wait ends at once with exit 7.
// The error goes to stderr as JSON even without --json.
TEST_F(Approvals, APersonsWaitThatRunsOut) {
  sign_in(false);
  service.handle("GET", requests + "apr_1", [](const auto&) { return Reply::json(200, R"({"data":{}})"); });
  Result r = run({"approvals", "wait", "apr_1", "--timeout", "0"});
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      r.err,
      R"({"error":{"code":"APPROVAL_PENDING","message":"apr_1 is still waiting for a decision.","exit_code":7,"retryable":false}})"
      "\n");
  r = run({"approvals", "wait", "apr_1", "--timeout", "soon"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--timeout is in whole seconds."), std::string::npos);
}

TEST_F(Approvals, AnAgentWaitsOnTheRequestItsWriteBecame) {
  sign_in(true);
  CatalogSimulator simulator(service);
  const fs::path config = quenlor.config_dir() / "config.json";
  std::string settings = read_file(config);
  // Adds a pending entry for apr_7 just before the config's final '}'. The leading comma requires
  // the object to hold at least one member already.
  settings.insert(
      settings.rfind('}'),
      R"(, "pending": {"apr_7": {"operationId": "clients.createClient", "revision": 1,)"
      R"( "issuer": "x", "profile": "agent", "expiresAt": null, "approveUrl": "https://q.example/a/7"}})");
  std::ofstream(config) << settings;

  // A pending reply from the simulator gives exit 7. The JSON output takes operation_id and
  // approve_url from the config entry, and the entry is kept.
  simulator.on_wait("apr_7",
                    {inline_result(*json::parse(R"({"status":"approval_pending","retryAfterSeconds":9})"))});
  Result r = run({"approvals", "wait", "apr_7", "--timeout", "0", "--json"});
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_EQ(r.out, R"({"status":"pending_approval","approval_id":"apr_7","operation_id":"clients.createClient",)"
                   R"("ceremony":"confirm","approve_url":"https://q.example/a/7"})"
                   "\n");
  EXPECT_NE(read_file(config).find("apr_7"), std::string::npos) << "kept for the next wait";

  // Once the wait returns a result, it is printed as aligned key/value lines and the pending entry
  // is removed. Without --timeout the notice shows the 300-second default.
  simulator.on_wait("apr_7", {inline_result(*json::parse(R"({"id":"cl_1","name":"Kestrel"})"))});
  r = run({"approvals", "wait", "apr_7"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "id    cl_1\nname  Kestrel\n");
  EXPECT_EQ(r.err,
            "Waiting for a person to decide in Quenlor (up to 300 s). Ctrl-C stops waiting; the "
            "request stays open.\n");
  EXPECT_EQ(read_file(config).find("apr_7"), std::string::npos) << "gone once decided";
  const auto calls = simulator.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().tool, "quenlor_catalog_write");
}

}  // namespace
}  // namespace quenlor::e2e
