// Running operations on an agent's sign-in, over the service's catalog tools: a write that
// becomes a request for approval (exit 7, recorded in config.json), the dry run, a page that asks
// for approval, and the live catalog search.

#include <gtest/gtest.h>

#include "auth/store.h"
#include "command_fixture.h"
#include "json/writer.h"
#include "catalog_simulator.h"
#include "platform/files.h"

namespace quenlor::cli::run {
namespace {

using test::parse;

using boost::json::object;
using test::CatalogSimulator;
using test::CommandTest;
using test::live_entry;
using test::plain_result;
using test::Ran;

// The constructor saves an agent credential for the simulated service in the file store under the
// profile "agent". It also keeps config text naming that profile and publishes two catalog entries
// on the simulator.
class AgentRun : public CommandTest {
protected:
  AgentRun() {
    const Issuer issuer = Issuer::parse(service.url()).value();
    auto credential =
        Credential::create(CredentialKind::agent, issuer, service.url("/api/mcp"), SecretText("agent-token"))
            .value();
    EXPECT_TRUE(store::open(StoreKind::file, dir())
                    .value()
                    ->save(ProfileKey::create(issuer, "agent").value(), credential));
    // The profile key is the service's URL followed by "#agent"; the doubled braces are fmt's
    // escape for literal braces.
    config_ = fmt::format(R"({{"profiles":{{"{}#agent":{{"store":"file","kind":"agent"}}}}}})", service.url());
    simulator.publish(live_entry("clients.createClient", 1, "Create a client"));
    // The fourth argument marks listClients as "read"; the tests below use createClient as the
    // write.
    simulator.publish(live_entry("clients.listClients", 1, "List clients", "read"));
  }

  Ran run_agent(std::vector<std::string> words, Format format = Format::json) {
    // Every run gets the agent's config and an empty environment, with JSON output unless another
    // format is given.
    return run(std::move(words), {.format = format, .env = {}, .config = config_});
  }

  CatalogSimulator simulator{service};
  std::string config_;
};

TEST_F(AgentRun, AWriteThatNeedsApprovalEndsWithSevenAndIsRecorded) {
  // The service answers the write with confirmation_required, which the run turns into exit kind
  // pending_approval and a printed approval id and operation id.
  simulator.on_run("clients.createClient", plain_result(object{{"status", "confirmation_required"},
                                                               {"confirmationId", "apr_1"},
                                                               {"ceremony", "confirm"},
                                                               {"approvalUrl", "https://q.example/a/apr_1"}}));
  // The idempotency key given here reaches the write tool as idempotencyKey.
  Ran ran = run_agent(
      {"clients", "create", "--name", "Acme", "--kind", "business", "--yes", "--idempotency-key", "k-1"});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  EXPECT_EQ(*ran.result, ExitKind::pending_approval);
  const auto printed = parse(ran.out);
  EXPECT_EQ(printed.as_object().at("approval_id"), "apr_1");
  EXPECT_EQ(printed.as_object().at("operation_id"), "clients.createClient");

  // The record is keyed by the confirmation id. It keeps the operation, revision 1 from the
  // published entry, the issuer, the profile, a null expiry, and the service's approvalUrl under
  // approveUrl.
  const std::string record =
      fmt::format(R"({{"pending":{{"apr_1":{{"operationId":"clients.createClient","revision":1,)"
                  R"("issuer":"{}","profile":"agent","expiresAt":null,)"
                  R"("approveUrl":"https://q.example/a/apr_1"}}}}}})",
                  service.url());
  boost::json::object pending;
  // Only the "pending" part of the settings is compared, so other settings cannot affect the
  // check.
  pending["pending"] = settings().at("pending");
  EXPECT_EQ(json::to_text(pending), record);
  // Reading config.json from disk checks that the record was saved, not only held in memory.
  const auto saved = platform::read_text_file(dir() / "config.json").value().value();
  EXPECT_EQ(parse(saved).as_object().at("pending"), settings().at("pending")) << "saved";

  const auto calls = simulator.calls();
  // Exactly one tool call is made: the write goes straight to quenlor_catalog_write, with no
  // preview first.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].tool, "quenlor_catalog_write");
  EXPECT_EQ(calls[0].arguments.at("idempotencyKey"), "k-1");
}

TEST_F(AgentRun, ADryRunAsksThePolicyCheckAndChangesNothing) {
  // A "deny" decision is printed in table format as a refusal sentence, and only the preview tool
  // is called.
  simulator.on_preview("clients.createClient", plain_result(object{{"decision", "deny"}}));
  Ran ran = run_agent({"clients", "create", "--name", "Acme", "--kind", "business", "--dry-run"}, Format::table);
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  EXPECT_EQ(*ran.result, ExitKind::ok);
  EXPECT_EQ(ran.out, "Quenlor would refuse clients.createClient. Nothing was changed.\n");
  EXPECT_EQ(ran.err, "") << "no key is made for a dry run";
  EXPECT_EQ(simulator.called(), (std::vector<std::string>{"quenlor_catalog_preview"}));

  // The same dry run in JSON prints the preview's result as it came.
  simulator.on_preview("clients.createClient", plain_result(object{{"decision", "confirm"}}));
  ran = run_agent({"clients", "create", "--name", "Acme", "--kind", "business", "--dry-run"});
  EXPECT_EQ(ran.out, "{\"decision\":\"confirm\"}\n");
}

// list --all walks pages; an approval request from a list ends the walk with PROTOCOL_ERROR, and
// nothing is recorded as pending.
TEST_F(AgentRun, APageThatAsksForApprovalEndsTheWalk) {
  simulator.on_run("clients.listClients", plain_result(object{{"status", "confirmation_required"},
                                                              {"confirmationId", "apr_2"},
                                                              {"ceremony", "confirm"}}));
  Ran ran = run_agent({"clients", "list", "--all"});
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().code, "PROTOCOL_ERROR");
  EXPECT_EQ(ran.result.error().message, "clients.listClients asked for approval; a list should not.");
  EXPECT_FALSE(settings().contains("pending"));
}

TEST_F(AgentRun, LiveSearchPrintsTheEntriesAsSent) {
  // The requested limit of 500 is sent to the search tool as 50.
  Ran ran = run_agent({"op", "search", "clients.createClient", "--live", "--limit", "500"});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  const auto data = parse(ran.out).as_object().at("data").as_array();
  ASSERT_FALSE(data.empty());
  EXPECT_EQ(data[0], live_entry("clients.createClient", 1, "Create a client"));
  const auto calls = simulator.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].tool, "quenlor_catalog_search");
  EXPECT_EQ(calls[0].arguments.at("limit"), 50) << "the live catalog answers at most 50";

  // Without the agent's config the run uses a person's sign-in, which has no live catalog, so it
  // fails.
  ran = run({"op", "search", "client", "--live"});
  ASSERT_FALSE(ran.result) << "a person's sign-in has no live catalog";
}

}  // namespace
}  // namespace quenlor::cli::run
