/*
 * Tests how REST answers become values or failures. The problem_failure cases cover its choice of
 * code, message, request id, documentation address and field problems. The read cases cover 2xx
 * bodies, problem bodies, plain error pages, and 5xx answers to calls not marked safe to repeat.
 */
#include <gtest/gtest.h>

#include "json/parse.h"
#include "net/rest/rest.h"

namespace quenlor::net::rest {
namespace {

// Builds a raw answer with only status, body and header request id set; content type stays empty,
// and read never looks at it.
RawResponse answer(std::uint16_t status, std::string body, std::optional<std::string> request_id = std::nullopt) {
  RawResponse raw;
  raw.status = status;
  raw.body = std::move(body);
  raw.request_id = std::move(request_id);
  return raw;
}

// Parses a test body; a fixture that is no JSON fails the expectation but goes on as null rather
// than throwing.
boost::json::value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(nullptr);
}

TEST(RestProblem, ReadsTheServiceAnswer) {
  struct Case {
    const char* name;
    std::uint16_t status;
    const char* body;
    const char* code;
    const char* message;
    ExitKind kind;
    bool retryable;
  };
  // Each row pins one rule. A non-object body or a non-string member falls back to the status, and
  // a present "detail" hides "title" even when null. Member names match case-sensitively, and an
  // empty string still counts as a code. A known code decides the kind over the status, as
  // NOT_FOUND on a 500 gives not_found, while an unknown one such as SLOW_DOWN leaves the status
  // to decide.
  const Case cases[] = {
      {"title only", 404, R"({"title":"No such client"})", "HTTP_404", "No such client", ExitKind::not_found,
       false},
      {"not an object", 502, R"("bad gateway")", "HTTP_502", "Quenlor answered HTTP 502.", ExitKind::unavailable,
       true},
      {"null body", 500, "null", "HTTP_500", "Quenlor answered HTTP 500.", ExitKind::failure, false},
      {"array body", 400, R"([{"code":"BUSY"}])", "HTTP_400", "Quenlor answered HTTP 400.", ExitKind::usage,
       false},
      {"null detail hides title", 422, R"({"code":"VALIDATION","detail":null,"title":"Bad"})", "VALIDATION",
       "Quenlor answered HTTP 422.", ExitKind::usage, false},
      {"numeric detail hides title", 400, R"({"detail":5,"title":"Bad"})", "HTTP_400",
       "Quenlor answered HTTP 400.", ExitKind::usage, false},
      {"detail beats title", 409, R"({"title":"T","detail":"D"})", "HTTP_409", "D", ExitKind::conflict, false},
      {"table beats status", 500, R"({"code":"NOT_FOUND","detail":"gone"})", "NOT_FOUND", "gone",
       ExitKind::not_found, false},
      {"unknown code falls back to status", 429, R"({"code":"SLOW_DOWN"})", "SLOW_DOWN",
       "Quenlor answered HTTP 429.", ExitKind::rate_limited, true},
      {"empty code is a code", 404, R"({"code":""})", "", "Quenlor answered HTTP 404.", ExitKind::not_found,
       false},
      {"code that is not a string", 403, R"({"code":17})", "HTTP_403", "Quenlor answered HTTP 403.",
       ExitKind::denied, false},
      {"keys match exactly", 401, R"({"Code":"BUSY","Detail":"x"})", "HTTP_401", "Quenlor answered HTTP 401.",
       ExitKind::sign_in, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // "title only" traces as: no "code", so HTTP_404; no "detail", so the string "title" becomes
    // the message.
    const Failure failure = problem_failure(c.status, parsed(c.body));
    EXPECT_EQ(failure.code, c.code);
    EXPECT_EQ(failure.message, c.message);
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(failure.retryable, c.retryable);
    // No row's body holds an "errors" member, and for every row retry_after stays empty.
    EXPECT_TRUE(failure.fields.empty());
    EXPECT_EQ(failure.retry_after, std::nullopt);
  }
}

TEST(RestProblem, ReadsRequestIdTypeAndFieldErrors) {
  // Each element of "errors" gives one field problem, even the bare string. A missing or
  // non-string member falls back to an empty path, the code "invalid" or an empty message.
  // "allowed" is never read.
  const Failure failure = problem_failure(400, parsed(R"({
    "code": "VALIDATION_FAILED",
    "requestId": "req-1",
    "type": 7,
    "errors": [
      {"path": "email"},
      "bare",
      {"path": "name", "code": "", "message": "Too long."},
      {"path": 3, "code": null, "message": false, "allowed": ["a"]}
    ]
  })"));
  EXPECT_EQ(failure.code, "VALIDATION_FAILED");
  EXPECT_EQ(failure.kind, ExitKind::usage);
  EXPECT_EQ(failure.request_id, "req-1");
  // A numeric "type" is no documentation address, so docs_url stays empty.
  EXPECT_EQ(failure.docs_url, std::nullopt);
  const std::vector<FieldError> expected = {
      {"email", "invalid", "", {}},
      {"", "invalid", "", {}},
      {"name", "", "Too long.", {}},
      {"", "invalid", "", {}},
  };
  EXPECT_EQ(failure.fields, expected);

  // A numeric requestId is dropped, and an "errors" that is an object rather than an array adds no
  // field problems.
  const Failure typed =
      problem_failure(403, parsed(R"({"type":"https://docs.example/denied","requestId":5,"errors":{"a":1}})"));
  EXPECT_EQ(typed.docs_url, "https://docs.example/denied");
  EXPECT_EQ(typed.request_id, std::nullopt);
  EXPECT_TRUE(typed.fields.empty());
}

TEST(RestRead, SuccessfulAnswersBecomeValues) {
  // A 2xx with an empty body reads as JSON null whatever the status or flag; surrounding
  // whitespace is accepted, so " [1] " gives [1].
  EXPECT_EQ(read(answer(204, ""), false).value(), boost::json::value(nullptr));
  EXPECT_EQ(read(answer(200, ""), true).value(), boost::json::value(nullptr));
  EXPECT_EQ(read(answer(201, R"({"id":"c-1","n":2.5})"), false).value(),
            json::parse(R"({"id":"c-1","n":2.5})").value());
  EXPECT_EQ(read(answer(200, " [1] "), true).value(), json::parse("[1]").value());

  // A body of only spaces is not empty, so it is parsed and fails like broken JSON. The protocol
  // failure keeps no request id even though the answer carried "req-9", and it is not retryable.
  for (const char* body : {"  ", "<html>", "{\"a\":", "nul"}) {
    const auto failed = read(answer(200, body, "req-9"), true);
    ASSERT_FALSE(failed.has_value()) << body;
    EXPECT_EQ(failed.error().code, "PROTOCOL_ERROR");
    EXPECT_EQ(failed.error().message, "Quenlor sent a response that isn't JSON.");
    EXPECT_EQ(failed.error().kind, ExitKind::failure);
    EXPECT_FALSE(failed.error().retryable);
    EXPECT_EQ(failed.error().request_id, std::nullopt);
  }
}

TEST(RestRead, ProblemBodiesBecomeFailures) {
  // The "detail" string becomes the message word for word, "type" becomes the documentation
  // address, and the one "errors" element becomes one field problem.
  const auto problem = read(answer(422, R"({"code":"VALIDATION_FAILED","detail":"Name is too long.",
      "requestId":"req-body","type":"https://docs.q.example/errors/validation",
      "errors":[{"path":"name","code":"too_long","message":"At most 80."}]})",
                                   "req-header"),
                            true);
  ASSERT_FALSE(problem.has_value());
  EXPECT_EQ(problem.error().code, "VALIDATION_FAILED");
  EXPECT_EQ(problem.error().message, "Name is too long.");
  EXPECT_EQ(problem.error().request_id, "req-body");  // the problem's own id wins
  EXPECT_EQ(problem.error().docs_url, "https://docs.q.example/errors/validation");
  ASSERT_EQ(problem.error().fields.size(), 1u);
  EXPECT_EQ(problem.error().fields[0].path, "name");
  EXPECT_EQ(problem.error().fields[0].code, "too_long");
}

TEST(RestRead, AnswersWithoutAProblemObjectTakeTheStatusAndTheHeaderId) {
  // An empty body, an HTML page, an array and a string all read as no problem object. The code and
  // message then come from the 404 status, and the id comes from the header.
  for (const char* body : {"<html>Not here</html>", "", "[1,2]", "\"text\""}) {
    const auto failed = read(answer(404, body, "req-7"), true);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code, "HTTP_404") << body;
    EXPECT_EQ(failed.error().message, "Quenlor answered HTTP 404.");
    EXPECT_EQ(failed.error().kind, ExitKind::not_found);
    EXPECT_EQ(failed.error().request_id, "req-7");
  }
  // With neither a header id nor a body id, the failure carries none.
  EXPECT_EQ(read(answer(409, "{}"), true).error().request_id, std::nullopt);
}

TEST(RestRead, ServerErrorsOfCallsThatAreNotSafeMayHaveRun) {
  const std::string body = R"({"code":"SERVICE_UNAVAILABLE","detail":"Down for a moment."})";
  // A 503 to a call not marked safe gets the may-have-run sentence appended and loses retryable.
  const auto unsafe = read(answer(503, body), false);
  ASSERT_FALSE(unsafe.has_value());
  EXPECT_EQ(unsafe.error().code, "SERVICE_UNAVAILABLE");
  EXPECT_EQ(unsafe.error().message, "Down for a moment. The request may have run, so check before trying again.");
  EXPECT_EQ(unsafe.error().kind, ExitKind::unavailable);
  EXPECT_FALSE(unsafe.error().retryable);

  // The same answer to a call that may be repeated keeps its message and stays retryable.
  const auto safe = read(answer(503, body), true);
  EXPECT_EQ(safe.error().message, "Down for a moment.");
  EXPECT_TRUE(safe.error().retryable);

  // Even an empty 500 body gets the sentence, appended to the status-derived message.
  const auto plain_500 = read(answer(500, ""), false);
  EXPECT_EQ(plain_500.error().code, "HTTP_500");
  EXPECT_EQ(plain_500.error().message,
            "Quenlor answered HTTP 500. The request may have run, so check before trying again.");

  // Below 500 the sentence is never added.
  EXPECT_EQ(read(answer(429, ""), false).error().message, "Quenlor answered HTTP 429.");
}

}  // namespace
}  // namespace quenlor::net::rest
