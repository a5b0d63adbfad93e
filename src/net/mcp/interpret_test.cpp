/*
 * Tests interpret on tool results built from JSON text. Three helpers run interpret on one result
 * and expect a failure, a value or a pending approval; when the outcome is of another shape, they
 * record a test failure and return a placeholder so the loops can go on. The cases cover splitting
 * error text into code, message and request id, with the service code deciding the exit kind and
 * retryability. They also cover which "isError" values count, how inline and plain content become
 * values, which forms are protocol errors, and how approval statuses become a PendingApproval or
 * APPROVAL_UNAVAILABLE.
 */
#include <gtest/gtest.h>

#include "expected_failure.h"
#include "json/parse.h"
#include "json/writer.h"
#include "net/mcp/interpret.h"

namespace quenlor::net::mcp {
namespace {

// The .value() call expects each fixture to parse, so a bad fixture stops the test rather than
// testing a null.
boost::json::value tree(std::string_view text) { return json::parse(text).value(); }

// An error result whose first content element carries `text`.
boost::json::value error_result(std::string_view text) {
  // Only the first content element's "text" matters to interpret. The "type" member is there for
  // realism.
  boost::json::object content;
  content.emplace("type", "text");
  content.emplace("text", text);
  boost::json::object result;
  result.emplace("isError", true);
  result.emplace("content", boost::json::array{content});
  return result;
}

// The operation id is fixed, and the approval tests expect it as "a.makeThing".
Failure failure_of(const boost::json::value& result) {
  auto outcome = interpret(result, "a.makeThing");
  EXPECT_FALSE(outcome) << json::to_text(result);
  // A successful outcome has no failure to return, so a placeholder built by
  // test::expected_failure is returned. It makes the field checks fail too, without stopping the
  // loop.
  return outcome ? test::expected_failure("-", "-", ExitKind::ok, false) : outcome.error();
}

boost::json::value value_of(std::string_view result) {
  auto outcome = interpret(tree(result), "a.makeThing");
  EXPECT_TRUE(outcome && std::holds_alternative<boost::json::value>(*outcome)) << result;
  // When the outcome is not a value, the string "-" comes back so the equality check fails
  // visibly.
  return outcome && std::holds_alternative<boost::json::value>(*outcome) ? std::get<boost::json::value>(*outcome)
                                                                         : boost::json::value("-");
}

PendingApproval pending_of(std::string_view result) {
  auto outcome = interpret(tree(result), "a.makeThing");
  EXPECT_TRUE(outcome && std::holds_alternative<PendingApproval>(*outcome)) << result;
  // When no approval is produced, a default PendingApproval is returned, so the field comparisons
  // fail.
  return outcome && std::holds_alternative<PendingApproval>(*outcome) ? std::get<PendingApproval>(*outcome)
                                                                      : PendingApproval{};
}

TEST(Interpret, ErrorTextsGiveTheServiceCodeMessageAndRequestId) {
  struct Case {
    std::string_view text;
    std::string_view code;
    std::string_view message;
    std::optional<std::string_view> request_id;
    ExitKind kind;
    bool retryable;
  };
  // Each row traces one error text. For example, "[CONFLICT] Says Request ID: x. Request ID:
  // r-2..." splits at the last marker into the message "Says Request ID: x." and the id "r-2".
  // RATE_LIMITED is the only code here expected to be retryable.
  const Case cases[] = {
      {"[NOT_FOUND] The client was not found. Request ID: req_123.", "NOT_FOUND", "The client was not found.",
       "req_123", ExitKind::not_found, false},
      {"[RATE_LIMITED]   Slow down, please.  ", "RATE_LIMITED", "Slow down, please.", std::nullopt,
       ExitKind::rate_limited, true},
      {"[REVISION_STALE] Stale.", "REVISION_STALE", "Stale.", std::nullopt, ExitKind::conflict, false},
      {"[FRESH_SIGN_IN_REQUIRED] Sign in again.", "FRESH_SIGN_IN_REQUIRED", "Sign in again.", std::nullopt,
       ExitKind::sign_in, false},
      // A code the table lacks fails plainly; an empty code stays empty.
      {"[SOMETHING_NEW] Odd.", "SOMETHING_NEW", "Odd.", std::nullopt, ExitKind::failure, false},
      {"[] Nothing named.", "", "Nothing named.", std::nullopt, ExitKind::failure, false},
      // The code ends at the first "]".
      {"[A]B] rest", "A", "B] rest", std::nullopt, ExitKind::failure, false},
      // Without a bracketed code the whole text is the message, unchanged.
      {"Something broke. ", "REQUEST_FAILED", "Something broke. ", std::nullopt, ExitKind::failure, false},
      {"[NOT_FOUND no close", "REQUEST_FAILED", "[NOT_FOUND no close", std::nullopt, ExitKind::failure, false},
      {" [NOT_FOUND] lead blank", "REQUEST_FAILED", " [NOT_FOUND] lead blank", std::nullopt, ExitKind::failure,
       false},
      // The last " Request ID: " splits; every final full stop of the id goes; the id may be empty.
      {"[CONFLICT] Says Request ID: x. Request ID: r-2...", "CONFLICT", "Says Request ID: x.", "r-2",
       ExitKind::conflict, false},
      {"No code. Request ID: .", "REQUEST_FAILED", "No code.", "", ExitKind::failure, false},
      {"[NOT_FOUND] Request ID: r", "NOT_FOUND", "Request ID: r", std::nullopt, ExitKind::not_found, false},
  };
  for (const auto& c : cases) {
    const Failure f = failure_of(error_result(c.text));
    EXPECT_EQ(f.code, c.code) << c.text;
    EXPECT_EQ(f.message, c.message) << c.text;
    EXPECT_EQ(f.request_id, c.request_id) << c.text;
    EXPECT_EQ(f.kind, c.kind) << c.text;
    EXPECT_EQ(f.retryable, c.retryable) << c.text;
    // A failure built from error text carries no fields, candidates, docs link or retry delay.
    EXPECT_TRUE(f.fields.empty() && f.candidates.empty() && !f.docs_url && !f.retry_after) << c.text;
  }
}

TEST(Interpret, AnErrorResultWithoutTextFailsPlainlyAndNeverLooksAtItsContent) {
  // None of these yields a usable first text. The result may have no content, an empty list, a
  // first element with no text (with structured content that must be ignored), a number as the
  // first text ahead of a real one, or content that is a string rather than a list.
  for (std::string_view result : {
           R"({"isError":true})",
           R"({"isError":true,"content":[]})",
           R"({"isError":true,"content":[{"type":"image"}],"structuredContent":{"kind":"inline","value":1}})",
           R"({"isError":true,"content":[{"text":5},{"text":"[NOT_FOUND] second"}]})",
           R"({"isError":true,"content":"[NOT_FOUND] not a list"})",
       }) {
    const Failure f = failure_of(tree(result));
    EXPECT_EQ(f.code, "REQUEST_FAILED") << result;
    EXPECT_EQ(f.message, "The request failed.") << result;
    EXPECT_EQ(f.request_id, std::nullopt) << result;
  }
}

TEST(Interpret, OnlyJsonTrueMarksAnError) {
  // None of these flags is the JSON boolean true, so the bracketed error text is ignored and the
  // structured content becomes the value.
  for (std::string_view flag : {"false", "\"true\"", "1", "null"}) {
    const std::string result = std::string(R"({"isError":)") + std::string(flag) +
                               R"(,"content":[{"text":"[NOT_FOUND] x"}],"structuredContent":{"id":"c-1"}})";
    EXPECT_EQ(value_of(result), tree(R"({"id":"c-1"})")) << flag;
  }
}

TEST(Interpret, StructuredContentDecidesTheValue) {
  // Inline values that are no object are the value, whatever they hold.
  EXPECT_EQ(value_of(R"({"structuredContent":{"kind":"inline","value":[1,{"status":"confirmation_required"}]}})"),
            tree(R"([1,{"status":"confirmation_required"}])"));
  // An inline number is returned as the value.
  EXPECT_EQ(value_of(R"({"structuredContent":{"kind":"inline","value":42}})"), tree("42"));
  // An inline result with no "value" gives null.
  EXPECT_EQ(value_of(R"({"structuredContent":{"kind":"inline"}})"), tree("null"));
  // An inline object, and content without a text kind, are the value whole, "status" and all.
  EXPECT_EQ(value_of(R"({"structuredContent":{"kind":"inline","value":{"status":"done","id":"c-1"}}})"),
            tree(R"({"status":"done","id":"c-1"})"));
  // A numeric "kind" makes the content plain, so "kind" stays inside the returned value.
  EXPECT_EQ(value_of(R"({"structuredContent":{"kind":7,"status":"approved"}})"),
            tree(R"({"kind":7,"status":"approved"})"));
  // An empty plain object is a valid value, not a protocol error.
  EXPECT_EQ(value_of(R"({"structuredContent":{}})"), tree("{}"));
}

TEST(Interpret, ContentThatCantBeReadIsAProtocolError) {
  // Worked forms. No "structuredContent", a null one, an array one and a top-level array all count
  // as missing. "resource", an empty kind and a capitalised "Inline" all count as unreadable, and
  // the message names the kind.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"content":[]})", "Quenlor sent a tool result without structured content."},
      {R"({"isError":false,"structuredContent":null})", "Quenlor sent a tool result without structured content."},
      {R"({"structuredContent":[{"id":1}]})", "Quenlor sent a tool result without structured content."},
      {R"([1])", "Quenlor sent a tool result without structured content."},
      {R"({"structuredContent":{"kind":"resource","resource":{"uri":"quenlor://r/1"}}})",
       "Quenlor sent a result this version can't read (resource)."},
      {R"({"structuredContent":{"kind":"","value":1}})", "Quenlor sent a result this version can't read ()."},
      {R"({"structuredContent":{"kind":"Inline","value":1}})",
       "Quenlor sent a result this version can't read (Inline)."},
  };
  for (const auto& [result, message] : cases) {
    const Failure f = failure_of(tree(result));
    EXPECT_EQ(f.code, "PROTOCOL_ERROR") << result;
    EXPECT_EQ(f.message, message) << result;
    // Protocol errors map to the plain failure exit kind and are never retryable.
    EXPECT_EQ(f.kind, ExitKind::failure) << result;
    EXPECT_FALSE(f.retryable) << result;
  }
}

// The pending approval of the call of a.makeThing that `interpret` should build.
PendingApproval expected_approval(std::string id, bool fresh_sign_in, std::optional<std::string> url,
                                  std::optional<std::string> expires_at, std::vector<std::string> reasons) {
  // The fields are filled by position, in the order of PendingApproval's members: status, approval
  // id, operation id, fresh sign-in, URL, expiry, reasons.
  return PendingApproval{"pending_approval", std::move(id),         "a.makeThing",     fresh_sign_in,
                         std::move(url),     std::move(expires_at), std::move(reasons)};
}

TEST(Interpret, AnApprovalBecomesAPendingApproval) {
  // "ceremony" "confirm" means no fresh sign-in. "approvalUrl" wins over "url", and the number and
  // null in "reasons" are dropped.
  EXPECT_EQ(pending_of(R"({"structuredContent":{"status":"confirmation_required","confirmationId":"apr_1",
      "ceremony":"confirm","approvalUrl":"https://q.example/approvals/apr_1","url":"https://q.example/other",
      "expiresAt":"2030-01-01T00:00:00Z","reasons":["Sends money",3,"Reaches a client",null]}})"),
            expected_approval("apr_1", false, "https://q.example/approvals/apr_1", "2030-01-01T00:00:00Z",
                              {"Sends money", "Reaches a client"}));

  // Inside an inline value too; "url" stands in for "approvalUrl"; any ceremony but "confirm"
  // (or none) needs a fresh sign-in; a "reasons" that is no list gives none.
  EXPECT_EQ(pending_of(R"({"structuredContent":{"kind":"inline","value":{"status":"fresh_sign_in_required",
      "confirmationId":"apr_2","url":"https://q.example/u","approvalUrl":5,"expiresAt":17,"reasons":"one"}}})"),
            expected_approval("apr_2", true, "https://q.example/u", std::nullopt, {}));
  // A capitalised "Confirm", any other word, and no ceremony at all each need a fresh sign-in.
  for (std::string_view ceremony : {R"(,"ceremony":"Confirm")", R"(,"ceremony":"fresh_sign_in")", ""}) {
    EXPECT_EQ(
        pending_of(
            std::string(R"({"structuredContent":{"status":"confirmation_required","confirmationId":"apr_2")") +
            std::string(ceremony) + "}}")
            .fresh_sign_in,
        true)
        << ceremony;
  }
}

TEST(Interpret, AnApprovalWithoutAnIdCantBeMade) {
  // A text "nextStep" is used as the message even when empty. A numeric "confirmationId" counts as
  // no id, and a non-text "nextStep" gets the default sentence.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"status":"fresh_sign_in_required","nextStep":"Ask a partner to run it."})", "Ask a partner to run it."},
      {R"({"status":"confirmation_required","confirmationId":12,"nextStep":""})", ""},
      {R"({"status":"confirmation_required","nextStep":{}})", "This action needs a person to do it in Quenlor."},
  };
  for (const auto& [content, message] : cases) {
    const Failure f = failure_of(tree(std::string(R"({"structuredContent":)") + std::string(content) + "}"));
    EXPECT_EQ(f.code, "APPROVAL_UNAVAILABLE") << content;
    EXPECT_EQ(f.message, message) << content;
    // APPROVAL_UNAVAILABLE maps to the denied exit kind.
    EXPECT_EQ(f.kind, ExitKind::denied) << content;
    EXPECT_FALSE(f.retryable) << content;
  }
  // Other status words, however close, are values.
  EXPECT_EQ(value_of(R"({"structuredContent":{"status":"Confirmation_required","confirmationId":"a"}})"),
            tree(R"({"status":"Confirmation_required","confirmationId":"a"})"));
  // interpret does not treat "approval_pending" as an approval status, unlike wait_step. Here it
  // is a plain value.
  EXPECT_EQ(value_of(R"({"structuredContent":{"status":"approval_pending"}})"),
            tree(R"({"status":"approval_pending"})"));
}

}  // namespace
}  // namespace quenlor::net::mcp
