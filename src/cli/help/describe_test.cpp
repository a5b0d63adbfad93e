/*
 * Checks the help descriptions against parsed fixture operations and the built-in catalog. The
 * JSON of `operation_json` is compared as exact compact text, so member order, omitted members and
 * number formatting are all pinned. Further cases cover shortcut names drawn from the built-in
 * commands, the ranking in `effective_approval`, and the messages of `find_operation` for exact,
 * close, many-close and unmatched ids.
 */
#include "cli/help/describe.h"

#include <string>

#include <gtest/gtest.h>

#include "json/writer.h"
#include "ops/registry.h"
#include "operation_fixture.h"

namespace quenlor::cli::help {
namespace {

using test::fixture;

// Exact string comparison means these tests also fix member order and number spelling (1.0 stays
// 1.0).
std::string compact(const boost::json::value& value) { return json::to_text(value); }

// Exercises every fact: a format, length bounds with a description, an enum with a default, a
// nullable integer with bounds, and a minimum approval above the stated approval.
constexpr const char* agent_op = R"({
  "id": "notes.addNote", "summary": "Add a note", "about": "Adds a note to a client.",
  "method": "POST", "path": "/clients/{clientId}/notes", "class": "write", "page": "none",
  "body": "fields",
  "params": [
    {"n": "clientId", "in": "path", "t": "string", "req": true, "fmt": "uuid"},
    {"n": "body", "in": "body", "t": "string", "req": true, "minLen": 1.0, "maxLen": 10000.0,
     "d": "The note."},
    {"n": "kind", "in": "body", "t": "string", "req": true, "enum": ["plain", "call"],
     "def": "plain"},
    {"n": "position", "in": "body", "t": "integer", "null": true, "min": 0.0, "max": 5.0}
  ],
  "agent": {"tool": "quenlor_add_note", "rev": 3, "risk": "sensitive", "approval": "confirm",
            "idem": "optional_replay", "exec": "inline", "out": "inline",
            "minApproval": "fresh_sign_in"}
})";

// No agent facts, no about text and no parameters; the expected detailed output for it carries no
// "http" member.
constexpr const char* plain_op = R"({
  "id": "notes.listNotes", "summary": "List notes", "method": "OPTIONS", "path": "/notes",
  "class": "read", "page": "cursor", "params": []
})";

// The three cases cover the detailed form with every member, the brief form that stops after
// "agents", and an operation with no optional members.
TEST(OperationJson, DetailedAndBriefFormsKeepTheirMembersInOrder) {
  struct Case {
    const char* name;
    const char* operation;
    bool detailed;
    const char* expected;
  };
  const Case cases[] = {
      {"agent facts, detailed", agent_op, true,
       R"({"operationId":"notes.addNote","summary":"Add a note","class":"write",)"
       R"("risk":"sensitive","approval":"fresh_sign_in","agents":true,)"
       R"("about":"Adds a note to a client.",)"
       R"("http":{"method":"POST","path":"/api/v1/clients/{clientId}/notes"},)"
       R"("paging":"none","revision":3,"idempotency":"optional_replay","execution":"inline",)"
       R"("fields":[)"
       R"({"name":"clientId","flag":"--clientId","type":"string","required":true,"in":"path",)"
       R"("format":"uuid"},)"
       R"({"name":"body","flag":"--body","type":"string","required":true,"in":"body",)"
       R"("minLength":1.0,"maxLength":10000.0,"description":"The note."},)"
       R"({"name":"kind","flag":"--kind","type":"string","required":false,"in":"body",)"
       R"("values":["plain","call"],"default":"plain"},)"
       R"({"name":"position","flag":"--position","type":"integer","required":false,)"
       R"("in":"body","minimum":0.0,"maximum":5.0,"nullable":true}],)"
       R"("example":"quenlor op run notes.addNote --clientId <string> --body <string>"})"},
      {"agent facts, brief", agent_op, false,
       R"({"operationId":"notes.addNote","summary":"Add a note","class":"write",)"
       R"("risk":"sensitive","approval":"fresh_sign_in","agents":true})"},
      {"no agent facts, no route, no fields", plain_op, true,
       R"({"operationId":"notes.listNotes","summary":"List notes","class":"read",)"
       R"("agents":false,"paging":"cursor","fields":[],)"
       R"("example":"quenlor op run notes.listNotes"})"},
  };
  // The fixture's result is dereferenced, so it is used as a pointer to the parsed operation.
  for (const auto& c : cases) {
    const auto operation = fixture(c.operation);
    EXPECT_EQ(compact(operation_json(*operation, c.detailed)), c.expected) << c.name;
  }
}

// Depends on the built-in catalog: clients.listClients has the "clients list" shortcut, which
// appears in both forms, while clients.addClientNote has no shortcut and gives an empty string.
TEST(OperationJson, ShortcutCommandsAreNamedFromTheBuiltInCatalog) {
  const auto operation = ops::Registry::builtin().get("clients.listClients");
  ASSERT_TRUE(operation);
  const auto brief = operation_json(*operation, false);
  EXPECT_EQ(brief.at("command"), "quenlor clients list");
  const auto detailed = operation_json(*operation, true);
  EXPECT_EQ(detailed.at("command"), "quenlor clients list");
  EXPECT_EQ(detailed.at("http").at("path"), "/api/v1/clients");
  EXPECT_EQ(shortcut_command_line("clients.addClientNote"), "");
}

// The minimum wins whenever it ranks at least as high as the approval, ties included:
// fresh_sign_in with an unknown minimum gives unknown. An approval that ranks higher is kept, for
// example unknown over allow.
TEST(EffectiveApproval, TheMinimumWinsUnlessTheApprovalRanksHigher) {
  using ops::Approval;
  struct Case {
    Approval approval;
    std::optional<Approval> minimum;
    Approval expected;
  };
  const Case cases[] = {
      {Approval::confirm, std::nullopt, Approval::confirm},
      {Approval::allow, Approval::confirm, Approval::confirm},
      {Approval::confirm, Approval::fresh_sign_in, Approval::fresh_sign_in},
      {Approval::fresh_sign_in, Approval::confirm, Approval::fresh_sign_in},
      {Approval::fresh_sign_in, Approval::unknown, Approval::unknown},  // equal ranks
      {Approval::unknown, Approval::fresh_sign_in, Approval::fresh_sign_in},
      {Approval::unknown, Approval::allow, Approval::unknown},
  };
  // Each case builds a bare entry, so only approval and minimum affect the result.
  for (const auto& c : cases) {
    ops::AgentEntry agent;
    agent.approval = c.approval;
    agent.min_approval = c.minimum;
    EXPECT_EQ(agent.effective_approval(), c.expected)
        << ops::word(c.approval) << " / " << (c.minimum ? ops::word(*c.minimum) : "none");
  }
}

// Covers four cases: an exact id that is found, a truncated id with one close match, a query with
// at least three matches, and an id with none. The last case also expects the failure to carry no
// fields or candidates.
TEST(FindOperation, UnknownIdsNameUpToThreeCloseIds) {
  const auto found = find_operation("clients.getClient");
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)->id, "clients.getClient");

  const auto close = find_operation("clients.getClientOffboardin");
  ASSERT_FALSE(close);
  EXPECT_EQ(close.error().code, "NOT_FOUND");
  // The NOT_FOUND code is expected to carry exit kind not_found and to be not retryable.
  EXPECT_EQ(close.error().kind, ExitKind::not_found);
  EXPECT_FALSE(close.error().retryable);
  EXPECT_EQ(close.error().message,
            "There's no operation clients.getClientOffboardin. Close: clients.getClientOffboarding. Search with "
            "`quenlor op search \"<words>\"`.");

  // More close ids than three: the three best of the catalog's search, best first.
  const auto best = ops::Registry::builtin().search("invoice", 3);
  // This guards the premise, so the next assertion really exercises the three-id form of the
  // message.
  ASSERT_EQ(best.size(), 3u);
  const auto many = find_operation("invoice");
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().message, "There's no operation invoice. Close: " + best[0]->id + ", " + best[1]->id +
                                      ", " + best[2]->id + ". Search with `quenlor op search \"<words>\"`.");

  const auto none = find_operation("nosuch.op");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "There's no operation nosuch.op. Search with `quenlor op search \"<words>\"`.");
  EXPECT_TRUE(none.error().fields.empty());
  EXPECT_TRUE(none.error().candidates.empty());
}

}  // namespace
}  // namespace quenlor::cli::help
