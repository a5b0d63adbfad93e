/*
 * Tests the catalog tool helpers against JSON text. The argument builders are checked by
 * serialising their objects, so both the values and the member order are compared. CatalogResult
 * is checked on how it classifies a form and on how its readers behave when members are missing or
 * of the wrong type. wait_step is checked on turning each kind of status into Decided, Pending or
 * Ended, and every status case is run twice: once as the value of an inline result and once as
 * plain structured content. Results that carry no result object, and error results, are checked to
 * fall through to interpret's failures.
 */
#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/writer.h"
#include "net/mcp/catalog_tools.h"

namespace quenlor::net::mcp {
namespace {

// The .value() call expects every fixture to parse, so a malformed test string stops the test
// instead of producing a quiet null.
boost::json::value tree(std::string_view text) { return json::parse(text).value(); }

TEST(CatalogToolArgs, WritesEachToolsArgumentsInOrder) {
  // The members are written "b" before "a" so the expected text shows the args object is copied in
  // its own order, not sorted.
  const auto args = tree(R"({"b":1,"a":[2]})").as_object();
  EXPECT_EQ(json::to_text(CatalogToolArgs::run("a.makeThing", 7, args, std::nullopt).object()),
            R"({"operationId":"a.makeThing","revision":7,"args":{"b":1,"a":[2]}})");
  // With a key, "idempotencyKey" is appended after "args". Without one, the member is left out
  // entirely.
  EXPECT_EQ(json::to_text(CatalogToolArgs::run("a.makeThing", 7, args, std::string("k-1")).object()),
            R"({"operationId":"a.makeThing","revision":7,"args":{"b":1,"a":[2]},"idempotencyKey":"k-1"})");
  // The largest 32-bit revision, 4294967295, comes through unchanged, with no sign or width loss.
  EXPECT_EQ(json::to_text(CatalogToolArgs::wait("a.makeThing", 4294967295u, "apr_1", 20).object()),
            R"({"operationId":"a.makeThing","revision":4294967295,"confirmationId":"apr_1","waitSeconds":20})");
  EXPECT_EQ(json::to_text(CatalogToolArgs::preview("a.makeThing", 0, {}).object()),
            R"({"operationId":"a.makeThing","revision":0,"args":{}})");
  // An asked limit of 200 is cut to max_search_limit, which is 50.
  EXPECT_EQ(json::to_text(CatalogToolArgs::search("send invoice", 200).object()),
            R"({"query":"send invoice","limit":50})");
  // An empty query is allowed, and a limit below the cap is kept as given.
  EXPECT_EQ(json::to_text(CatalogToolArgs::search("", 3).object()), R"({"query":"","limit":3})");
}

TEST(CatalogResult, TellsItsFormFromTheKind) {
  using Form = CatalogResult::Form;
  // Covers each Form. A top-level object with no "structuredContent", or an array in its place, is
  // missing. A capitalised "Resource" is unknown. A null "kind" counts as no text kind, so the
  // content is plain.
  const std::pair<std::string_view, Form> cases[] = {
      {R"({})", Form::missing},
      {R"({"structuredContent":[1]})", Form::missing},
      {R"({"structuredContent":{"kind":"inline","value":1}})", Form::inline_},
      {R"({"structuredContent":{"kind":"resource","resource":{"uri":"u"}}})", Form::resource},
      {R"({"structuredContent":{"kind":"Resource"}})", Form::unknown},
      {R"({"structuredContent":{"kind":null,"a":1}})", Form::plain},
      {R"({"structuredContent":{"a":1}})", Form::plain},
  };
  for (const auto& [result, form] : cases) {
    const auto value = tree(result);
    // Streaming the fixture into the message names the failing case.
    EXPECT_EQ(CatalogResult(value).form(), form) << result;
  }

  // A resource-form result whose "entries" is an object, so entries() must give null even though
  // the member exists.
  const auto link = tree(R"({"structuredContent":{"kind":"resource","resource":{"uri":"quenlor://r/1"},
      "entries":{"not":"a list"}}})");
  EXPECT_EQ(CatalogResult(link).resource_uri(), "quenlor://r/1");
  EXPECT_EQ(CatalogResult(link).entries(), nullptr);
  // This result has no "value" member, so value() gives the shared JSON null.
  EXPECT_EQ(CatalogResult(link).value(), boost::json::value(nullptr));
  // These three fixtures reach an empty URI in different ways: no "resource" member, a "resource"
  // that is a string rather than an object, and a "uri" that is a number.
  for (std::string_view odd : {R"({"structuredContent":{"kind":"resource"}})",
                               R"({"structuredContent":{"kind":"resource","resource":"quenlor://r/1"}})",
                               R"({"structuredContent":{"kind":"resource","resource":{"uri":1}}})"}) {
    const auto value = tree(odd);
    EXPECT_EQ(CatalogResult(value).resource_uri(), "") << odd;
  }
  // A plain result with a real "entries" list. The size check shows the pointer refers to the list
  // itself.
  const auto found = tree(R"({"structuredContent":{"entries":[{"operationId":"a.b"}]}})");
  ASSERT_NE(CatalogResult(found).entries(), nullptr);
  EXPECT_EQ(CatalogResult(found).entries()->size(), 1u);
}

// How a wait's result object comes: as the "value" of an inline result, or as the structured
// content itself (no "kind"). Both read the same.
enum class Form { inline_value, plain };
// Each wait case loops over this array so that the inline and plain paths are held to the same
// expectations.
constexpr Form both_forms[] = {Form::inline_value, Form::plain};

// The label printed with a failing case, so the output shows which form broke.
const char* name(Form form) { return form == Form::inline_value ? "inline" : "plain"; }

// The wait step of a tool result whose structured content carries `value` in `form`.
std::expected<WaitStep, Failure> step_for_value(std::string_view value, Form form = Form::inline_value) {
  // The inline form wraps the fixture as the "value" of a kind "inline" object. The plain form
  // uses the fixture itself as the structured content.
  const std::string content = form == Form::inline_value
                                  ? std::string(R"({"kind":"inline","value":)") + std::string(value) + "}"
                                  : std::string(value);
  // The operation id only matters when wait_step falls back to interpret.
  return wait_step(tree(R"({"structuredContent":)" + content + "}"), "a.makeThing");
}

WaitStep pending(std::uint32_t seconds) { return WaitStep{WaitStep::Pending{seconds}}; }

TEST(WaitStep, APendingRequestWaitsTheIntervalTheServiceAsksBetweenOneAndThirtySeconds) {
  // Worked cases for the interval. 0 is raised to 1, and 45 and the largest 64-bit integer are
  // both lowered to 30. -5, 5.0, the string "5" and an absent member all fall back to 2.
  // confirmation_required and fresh_sign_in_required are also treated as pending.
  const std::pair<std::string_view, std::uint32_t> cases[] = {
      {R"({"status":"approval_pending","retryAfterSeconds":0})", 1},
      {R"({"status":"approval_pending","retryAfterSeconds":1})", 1},
      {R"({"status":"approval_pending","retryAfterSeconds":7})", 7},
      {R"({"status":"approval_pending","retryAfterSeconds":30})", 30},
      {R"({"status":"approval_pending","retryAfterSeconds":45})", 30},
      {R"({"status":"approval_pending","retryAfterSeconds":18446744073709551615})", 30},
      {R"({"status":"approval_pending","retryAfterSeconds":-5})", 2},
      {R"({"status":"approval_pending","retryAfterSeconds":5.0})", 2},
      {R"({"status":"approval_pending","retryAfterSeconds":"5"})", 2},
      {R"({"status":"approval_pending"})", 2},
      {R"({"status":"confirmation_required","confirmationId":"apr_1","retryAfterSeconds":9})", 9},
      {R"({"status":"fresh_sign_in_required","retryAfterSeconds":3})", 3},
  };
  for (Form form : both_forms) {
    for (const auto& [value, seconds] : cases) {
      // Pending's operator== compares retry_after, so each case checks the exact seconds.
      EXPECT_EQ(step_for_value(value, form), pending(seconds)) << name(form) << " " << value;
    }
  }
}

TEST(WaitStep, ApprovalWordsEndTheRequestAndOtherStatusesAreDecided) {
  // Builds the expected Ended step from a reason and an optional message.
  const auto ended = [](std::string reason, std::optional<std::string> message) {
    return WaitStep{WaitStep::Ended{std::move(reason), std::move(message)}};
  };
  for (Form form : both_forms) {
    SCOPED_TRACE(name(form));
    // A non-empty text "nextStep" becomes the Ended message word for word.
    EXPECT_EQ(step_for_value(R"({"status":"approval_declined","nextStep":"Ask again tomorrow."})", form),
              ended("approval_declined", "Ask again tomorrow."));
    // An empty "nextStep" gives no message at all, not an empty one.
    EXPECT_EQ(step_for_value(R"({"status":"approval_expired","nextStep":""})", form),
              ended("approval_expired", std::nullopt));
    // A "nextStep" that is not text is ignored.
    EXPECT_EQ(step_for_value(R"({"status":"approval_withdrawn","nextStep":3})", form),
              ended("approval_withdrawn", std::nullopt));
    // The bare prefix "approval_" is enough on its own to end the request.
    EXPECT_EQ(step_for_value(R"({"status":"approval_"})", form), ended("approval_", std::nullopt));

    // Near misses are decided values, compared whole against the parsed fixture: "approval"
    // without the underscore, a capitalised "Approval_declined", an ordinary status, a non-text
    // status, and no status.
    for (std::string_view value : {R"({"status":"approval"})", R"({"status":"Approval_declined"})",
                                   R"({"status":"done","id":"c-1"})", R"({"status":7})", R"({"id":"c-1"})"}) {
      EXPECT_EQ(step_for_value(value, form), WaitStep{WaitStep::Decided{tree(value)}}) << value;
    }
  }
}

TEST(WaitStep, OtherResultsAreReadAsAnyToolResult) {
  // A value that is no object is the decided value.
  EXPECT_EQ(step_for_value("[1,2]"), WaitStep{WaitStep::Decided{tree("[1,2]")}});
  // An inline value of null also has no result object, so interpret passes it through as the
  // decided value.
  EXPECT_EQ(step_for_value("null"), WaitStep{WaitStep::Decided{tree("null")}});
  // Content of a kind this client can't read, or none at all, is a protocol error.
  for (std::string_view result : {R"({"structuredContent":{"kind":"later","value":{"status":"done"}}})",
                                  R"({"structuredContent":[1]})", R"({})"}) {
    // An unknown kind, content that is an array, and absent content all have no result object.
    // interpret rejects all three with PROTOCOL_ERROR.
    const auto failed = wait_step(tree(result), "a.makeThing");
    ASSERT_FALSE(failed) << result;
    EXPECT_EQ(failed.error().code, "PROTOCOL_ERROR") << result;
  }
  // An error result is its failure, even when its content would read as a step.
  for (std::string_view content :
       {R"({"kind":"inline","value":{"status":"approval_pending"}})", R"({"status":"approval_pending"})"}) {
    // Both content forms would read as approval_pending, but is_error sends the result to
    // interpret, which reports the error text's failure first.
    const auto failed =
        wait_step(tree(std::string(R"({"isError":true,"content":[{"text":"[NOT_FOUND] Gone."}],)") +
                       R"("structuredContent":)" + std::string(content) + "}"),
                  "a.makeThing");
    ASSERT_FALSE(failed) << content;
    // The bracketed code and the trimmed message come from the first content element's text.
    EXPECT_EQ(failed.error().code, "NOT_FOUND");
    EXPECT_EQ(failed.error().message, "Gone.");
  }
}

}  // namespace
}  // namespace quenlor::net::mcp
