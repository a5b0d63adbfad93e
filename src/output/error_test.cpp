/*
 * Tests for Failure: the plain constructor, reading the service's problem answers, missing-input
 * and input-problem failures, candidate replacement, the JSON error object and the terminal text.
 * Tables of cases drive most tests, with SCOPED_TRACE or a streamed kind word naming the failing
 * case. A body that fails to parse records an error and yields null, so from_problem is then given
 * a null body.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/writer.h"
#include "ops/input_problem.h"
#include "output/error.h"

namespace quenlor {
namespace {

boost::json::value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(nullptr);
}

std::string compact(const boost::json::value& value) { return json::to_text(value); }

// A new failure must carry no optional details.
TEST(Failure, NewCarriesOnlyTheFourValues) {
  const Failure failure("PROTOCOL_ERROR", "Quenlor sent an answer the client can't read.",
                        ExitKind::failure, false);
  EXPECT_EQ(failure.code, "PROTOCOL_ERROR");
  EXPECT_EQ(failure.message, "Quenlor sent an answer the client can't read.");
  EXPECT_EQ(failure.kind, ExitKind::failure);
  EXPECT_FALSE(failure.retryable);
  EXPECT_EQ(failure.retry_after, std::nullopt);
  EXPECT_TRUE(failure.fields.empty());
  EXPECT_TRUE(failure.candidates.empty());
  EXPECT_EQ(failure.request_id, std::nullopt);
  EXPECT_EQ(failure.docs_url, std::nullopt);
}

TEST(Failure, FromProblemReadsTheServiceAnswer) {
  struct Case {
    const char* name;
    std::uint16_t status;
    const char* body;
    const char* code;
    const char* message;
    ExitKind kind;
    bool retryable;
  };
  // Only a string code member is used, and keys must match case exactly. A detail member hides
  // title even when it is null or a number. An unknown code still takes its kind from the status,
  // so SLOW_DOWN with 429 is rate_limited and retryable.
  const Case cases[] = {
      {"title only", 404, R"({"title":"No such client"})", "HTTP_404", "No such client",
       ExitKind::not_found, false},
      {"not an object", 502, R"("bad gateway")", "HTTP_502", "Quenlor answered HTTP 502.",
       ExitKind::unavailable, true},
      {"null body", 500, "null", "HTTP_500", "Quenlor answered HTTP 500.", ExitKind::failure, false},
      {"array body", 400, R"([{"code":"BUSY"}])", "HTTP_400", "Quenlor answered HTTP 400.",
       ExitKind::usage, false},
      {"null detail hides title", 422, R"({"code":"VALIDATION","detail":null,"title":"Bad"})",
       "VALIDATION", "Quenlor answered HTTP 422.", ExitKind::usage, false},
      {"numeric detail hides title", 400, R"({"detail":5,"title":"Bad"})", "HTTP_400",
       "Quenlor answered HTTP 400.", ExitKind::usage, false},
      {"detail beats title", 409, R"({"title":"T","detail":"D"})", "HTTP_409", "D",
       ExitKind::conflict, false},
      {"table beats status", 500, R"({"code":"NOT_FOUND","detail":"gone"})", "NOT_FOUND", "gone",
       ExitKind::not_found, false},
      {"unknown code falls back to status", 429, R"({"code":"SLOW_DOWN"})", "SLOW_DOWN",
       "Quenlor answered HTTP 429.", ExitKind::rate_limited, true},
      {"empty code is a code", 404, R"({"code":""})", "", "Quenlor answered HTTP 404.",
       ExitKind::not_found, false},
      {"code that is not a string", 403, R"({"code":17})", "HTTP_403",
       "Quenlor answered HTTP 403.", ExitKind::denied, false},
      {"keys match exactly", 401, R"({"Code":"BUSY","Detail":"x"})", "HTTP_401",
       "Quenlor answered HTTP 401.", ExitKind::sign_in, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case expects no field problems and no retry_after, which from_problem does not set.
    const Failure failure = Failure::from_problem(c.status, parsed(c.body));
    EXPECT_EQ(failure.code, c.code);
    EXPECT_EQ(failure.message, c.message);
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(failure.retryable, c.retryable);
    EXPECT_TRUE(failure.fields.empty());
    EXPECT_EQ(failure.retry_after, std::nullopt);
  }
}

TEST(Failure, FromProblemReadsRequestIdTypeAndFieldErrors) {
  // A bare string element, and an element whose members are not strings, both fall back to an
  // empty path and code "invalid". An explicit empty code stays empty, and the given allowed list
  // is not kept. The numeric type gives no docs link.
  const Failure failure = Failure::from_problem(400, parsed(R"({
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
  EXPECT_EQ(failure.docs_url, std::nullopt);
  const std::vector<FieldError> expected = {
      {"email", "invalid", "", {}},
      {"", "invalid", "", {}},
      {"name", "", "Too long.", {}},
      {"", "invalid", "", {}},
  };
  EXPECT_EQ(failure.fields, expected);

  // A string type becomes the docs link, while a numeric requestId and an errors object are
  // ignored.
  const Failure typed = Failure::from_problem(
      403, parsed(R"({"type":"https://docs.example/denied","requestId":5,"errors":{"a":1}})"));
  EXPECT_EQ(typed.docs_url, "https://docs.example/denied");
  EXPECT_EQ(typed.request_id, std::nullopt);
  EXPECT_TRUE(typed.fields.empty());
}

TEST(Failure, MissingInputsNamesEveryField) {
  // Names are joined with ", " in the order given, and each gets its own missing field problem.
  const Failure failure = Failure::missing_inputs("clients.createClient", {"name", "kind"});
  EXPECT_EQ(failure.code, "MISSING_INPUT");
  EXPECT_EQ(failure.message, "clients.createClient needs name, kind.");
  EXPECT_EQ(failure.kind, ExitKind::usage);
  EXPECT_FALSE(failure.retryable);
  const std::vector<FieldError> expected = {
      {"name", "missing", "Required.", {}},
      {"kind", "missing", "Required.", {}},
  };
  EXPECT_EQ(failure.fields, expected);
}

TEST(Failure, WithCandidatesReplacesOnlyTheCandidates) {
  Failure failure("AMBIGUOUS_REFERENCE", "Which client?", ExitKind::not_found, false);
  failure.request_id = "r";
  failure.fields.push_back({"clientId", "invalid_value", "Ambiguous.", {}});
  failure.candidates.push_back({"old", "Old"});

  const std::vector<Candidate> list = {{"c1", "Acme Ltd"}, {"c2", "Acme Inc"}};
  // The lvalue call copies, so the original keeps its one old candidate.
  const Failure copied = failure.with_candidates(list);
  EXPECT_EQ(copied.candidates, list);
  EXPECT_EQ(failure.candidates.size(), 1u);  // the original is untouched

  // The rvalue call must give the same result as the copy, keeping the request id and the fields.
  Failure moved = std::move(failure).with_candidates(list);
  Failure expected = copied;
  EXPECT_EQ(moved, expected);
  EXPECT_EQ(moved.request_id, "r");
  EXPECT_EQ(moved.fields.size(), 1u);
}

// The expected texts fix member order: code, message, exit_code, retryable, then retry_after,
// fields, candidates, request_id and docs_url, each only when present. A field's allowed list
// appears only when it is non-empty.
TEST(FailureJson, WritesMembersInOrderAndLeavesAbsentOnesOut) {
  const Failure plain("REQUEST_FAILED", "It failed.", ExitKind::failure, false);
  EXPECT_EQ(compact(plain.to_json()),
            R"({"error":{"code":"REQUEST_FAILED","message":"It failed.","exit_code":1,"retryable":false}})");

  // Cancelled is value 10 in the enum but exits with 130, and exit_code shows that status.
  const Failure cancelled("CANCELLED", "Stopped.", ExitKind::cancelled, false);
  EXPECT_EQ(compact(cancelled.to_json()),
            R"({"error":{"code":"CANCELLED","message":"Stopped.","exit_code":130,"retryable":false}})");

  Failure full("RATE_LIMITED", "Slow down.", ExitKind::rate_limited, true);
  full.retry_after = 12;
  full.fields = {{"", "invalid", "Bad.", {}}, {"limit", "invalid_value", "Too big.", {"10", "20"}}};
  full.candidates = {{"c1", "Acme"}};
  full.request_id = "req-9";
  full.docs_url = "https://docs.example/rate";
  EXPECT_EQ(compact(full.to_json()),
            R"({"error":{"code":"RATE_LIMITED","message":"Slow down.","exit_code":8,"retryable":true,)"
            R"("retry_after":12,"fields":[{"path":"","code":"invalid","message":"Bad."},)"
            R"({"path":"limit","code":"invalid_value","message":"Too big.","allowed":["10","20"]}],)"
            R"("candidates":[{"id":"c1","label":"Acme"}],"request_id":"req-9",)"
            R"("docs_url":"https://docs.example/rate"}})");
}

TEST(FailureJson, KeepsTextsAsTheyAreForTheWriterToEscape) {
  const Failure failure("X", "a\x1b[2Jb\tc", ExitKind::failure, false);
  // The escape character and the tab reach the writer unchanged and are written as JSON escapes.
  EXPECT_EQ(compact(failure.to_json()),
            R"({"error":{"code":"X","message":"a\u001b[2Jb\tc","exit_code":1,"retryable":false}})");
}


// No hint line is expected for the failure, cancelled or not_found kinds.
TEST(FailureText, PlainFailureIsOneLine) {
  EXPECT_EQ(Failure("REQUEST_FAILED", "It failed.", ExitKind::failure, false).human(),
            "error: It failed.\n");
  EXPECT_EQ(Failure("CANCELLED", "Stopped.", ExitKind::cancelled, false).human(), "error: Stopped.\n");
  EXPECT_EQ(Failure("NOT_FOUND", "No such thing.", ExitKind::not_found, false).human(),
            "error: No such thing.\n");
}

TEST(FailureText, HintByKind) {
  struct Case {
    ExitKind kind;
    const char* hint;
  };
  // Only six kinds add a hint line after the message; the other five add nothing.
  const Case cases[] = {
      {ExitKind::usage, "Run the command with `--help` to see what it takes.\n"},
      {ExitKind::sign_in, "Run `quenlor auth login`, then try again.\n"},
      {ExitKind::denied, "Ask a firm admin if you need access.\n"},
      {ExitKind::conflict, "Read the latest version, then try again.\n"},
      {ExitKind::rate_limited, "Wait a moment, then try again.\n"},
      {ExitKind::unavailable, "Check your connection, then try again.\n"},
      {ExitKind::ok, ""},
      {ExitKind::failure, ""},
      {ExitKind::not_found, ""},
      {ExitKind::pending_approval, ""},
      {ExitKind::cancelled, ""},
  };
  for (const auto& c : cases) {
    // The kind's word labels a failing case, since the case table has no names.
    EXPECT_EQ(Failure("X", "m", c.kind, false).human(), std::string("error: m\n") + c.hint)
        << error::kind_word(c.kind);
  }
}

TEST(FailureText, FieldsCandidatesWaitAndRequestId) {
  Failure failure("RATE_LIMITED", "Too many requests.", ExitKind::rate_limited, true);
  failure.retry_after = 12;
  failure.fields = {{"limit", "invalid_value", "Too big.", {"10"}}, {"", "invalid", "Bad body.", {}}};
  failure.candidates = {{"c1", "Acme Ltd"}, {"c2", "Acme Inc"}};
  failure.request_id = "req-7";
  failure.docs_url = "https://docs.example/x";
  // Expected layout: field problems indented, an empty path shown as "input", candidates as id and
  // label under a heading, then the wait and the request id. The docs link does not appear in this
  // text.
  EXPECT_EQ(failure.human(),
            "error: Too many requests.\n"
            "  limit: Too big.\n"
            "  input: Bad body.\n"
            "  It could mean:\n"
            "    c1  Acme Ltd\n"
            "    c2  Acme Inc\n"
            "Try again in 12 s.\n"
            "Request ID: req-7\n");
}

TEST(FailureText, SanitizesEveryValueFromOutside) {
  Failure failure("X", "a\x1b[2Jb\tc", ExitKind::not_found, false);
  failure.fields = {{"na\nme", "invalid", "bad\x1b]0;t\x07!", {}}};
  failure.candidates = {{"i\rd", "La\xe2\x80\xae" "bel"}};
  failure.request_id = "r\x1b" "7q";
  // Expected: escape sequences are removed whole, and tab, newline and carriage return each become
  // a space. The multi-byte character inside the label is dropped.
  EXPECT_EQ(failure.human(),
            "error: ab c\n"
            "  na me: bad!\n"
            "  It could mean:\n"
            "    i d  Label\n"
            "Request ID: rq\n");
}


TEST(Failure, FromInputGivesAUsageFailure) {
  struct Case {
    ops::ProblemKind kind;
    const char* code;
    const char* field_code;
  };
  // The field problem's code is the kind's word, while the failure's own code is the upper-case
  // flag or input code.
  const Case cases[] = {
      {ops::ProblemKind::unknown_field, "UNKNOWN_FLAG", "unknown_field"},
      {ops::ProblemKind::invalid_value, "INVALID_INPUT", "invalid_value"},
      {ops::ProblemKind::missing, "MISSING_INPUT", "missing"},
  };
  for (const auto& c : cases) {
    const Failure with_field = Failure::from_input(
        ops::InputProblem("clients.listClients", "limit", c.kind, "limit must be 1 to 100.", {"10", "50"}));
    EXPECT_EQ(with_field.code, c.code);
    EXPECT_EQ(with_field.message, "limit must be 1 to 100.");
    EXPECT_EQ(with_field.kind, ExitKind::usage);
    EXPECT_FALSE(with_field.retryable);
    const std::vector<FieldError> expected = {{"limit", c.field_code, "limit must be 1 to 100.", {"10", "50"}}};
    EXPECT_EQ(with_field.fields, expected);
    EXPECT_TRUE(with_field.candidates.empty());
    EXPECT_EQ(with_field.request_id, std::nullopt);

    // Without a field there is no field problem, so the allowed list given here is dropped.
    const Failure without_field = Failure::from_input(
        ops::InputProblem("clients.listClients", std::nullopt, c.kind, "No REST route.", {"x"}));
    EXPECT_EQ(without_field.code, c.code);
    EXPECT_EQ(without_field.message, "No REST route.");
    EXPECT_TRUE(without_field.fields.empty());
  }
}

}  // namespace
}  // namespace quenlor
