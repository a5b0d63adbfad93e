/*
 * Pins the exact output of failure_json and failure_text for failures built by
 * test::expected_failure. JSON checks compare the compact text from json::to_text, so member order
 * is fixed along with content. Text checks compare whole strings, so every indent and line feed is
 * fixed. Together they cover left-out members, per-kind hints, the full layout, and sanitizing in
 * the text form while the JSON form keeps texts raw.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_failure.h"
#include "json/writer.h"
#include "output/failure_forms.h"

namespace quenlor {
namespace {

std::string compact(const boost::json::value& value) { return json::to_text(value); }

TEST(FailureJson, WritesMembersInOrderAndLeavesAbsentOnesOut) {
  // With nothing optional set, only the four fixed members appear. The exit_code values are
  // whatever error::exit_status gives for each kind.
  const Failure plain = test::expected_failure("REQUEST_FAILED", "It failed.", ExitKind::failure, false);
  EXPECT_EQ(compact(failure_json(plain)),
            R"({"error":{"code":"REQUEST_FAILED","message":"It failed.","exit_code":1,"retryable":false}})");

  const Failure cancelled = test::expected_failure("CANCELLED", "Stopped.", ExitKind::cancelled, false);
  EXPECT_EQ(compact(failure_json(cancelled)),
            R"({"error":{"code":"CANCELLED","message":"Stopped.","exit_code":130,"retryable":false}})");

  Failure full = test::expected_failure("RATE_LIMITED", "Slow down.", ExitKind::rate_limited, true);
  full.retry_after = 12;
  // The first field keeps its empty path in JSON, and its empty allowed list leaves "allowed" out.
  // The second field carries both allowed values in order.
  full.fields = {{"", "invalid", "Bad.", {}}, {"limit", "invalid_value", "Too big.", {"10", "20"}}};
  full.candidates = {{"c1", "Acme"}};
  full.request_id = "req-9";
  full.docs_url = "https://docs.example/rate";
  EXPECT_EQ(compact(failure_json(full)),
            R"({"error":{"code":"RATE_LIMITED","message":"Slow down.","exit_code":8,"retryable":true,)"
            R"("retry_after":12,"fields":[{"path":"","code":"invalid","message":"Bad."},)"
            R"({"path":"limit","code":"invalid_value","message":"Too big.","allowed":["10","20"]}],)"
            R"("candidates":[{"id":"c1","label":"Acme"}],"request_id":"req-9",)"
            R"("docs_url":"https://docs.example/rate"}})");
}

TEST(FailureJson, KeepsTextsAsTheyAreForTheWriterToEscape) {
  const Failure failure = test::expected_failure("X", "a\x1b[2Jb\tc", ExitKind::failure, false);
  EXPECT_EQ(compact(failure_json(failure)),
            R"({"error":{"code":"X","message":"a\u001b[2Jb\tc","exit_code":1,"retryable":false}})");
}

TEST(FailureText, PlainFailureIsOneLine) {
  EXPECT_EQ(failure_text(test::expected_failure("REQUEST_FAILED", "It failed.", ExitKind::failure, false)),
            "error: It failed.\n");
  EXPECT_EQ(failure_text(test::expected_failure("CANCELLED", "Stopped.", ExitKind::cancelled, false)),
            "error: Stopped.\n");
  EXPECT_EQ(failure_text(test::expected_failure("NOT_FOUND", "No such thing.", ExitKind::not_found, false)),
            "error: No such thing.\n");
}

TEST(FailureText, HintByKind) {
  struct Case {
    ExitKind kind;
    const char* hint;
  };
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
    // Each case expects the bare message line plus that kind's hint line, or nothing more.
    // kind_word is streamed so a failure names its kind.
    EXPECT_EQ(failure_text(test::expected_failure("X", "m", c.kind, false)), std::string("error: m\n") + c.hint)
        << error::kind_word(c.kind);
  }
}

TEST(FailureText, FieldsCandidatesWaitAndRequestId) {
  // Here retry_after overrides the rate_limited hint, docs_url never reaches the text, and the
  // field with an empty path prints as "input".
  Failure failure = test::expected_failure("RATE_LIMITED", "Too many requests.", ExitKind::rate_limited, true);
  failure.retry_after = 12;
  failure.fields = {{"limit", "invalid_value", "Too big.", {"10"}}, {"", "invalid", "Bad body.", {}}};
  failure.candidates = {{"c1", "Acme Ltd"}, {"c2", "Acme Inc"}};
  failure.request_id = "req-7";
  failure.docs_url = "https://docs.example/x";
  EXPECT_EQ(failure_text(failure),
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
  // Per the expected text, the escape sequences and the trailing label bytes are dropped, while
  // tab, line feed and carriage return each become one space.
  Failure failure = test::expected_failure("X", "a\x1b[2Jb\tc", ExitKind::not_found, false);
  failure.fields = {{"na\nme", "invalid", "bad\x1b]0;t\x07!", {}}};
  // The literal is split because b and e are hex digits and would otherwise extend the \xae
  // escape.
  failure.candidates = {{"i\rd",
                         "La\xe2\x80\xae"
                         "bel"}};
  // The split ends the hex escape at 1b. Written together, the 7 would be read as part of the
  // escape.
  failure.request_id =
      "r\x1b"
      "7q";
  EXPECT_EQ(failure_text(failure),
            "error: ab c\n"
            "  na me: bad!\n"
            "  It could mean:\n"
            "    i d  Label\n"
            "Request ID: rq\n");
}

}  // namespace
}  // namespace quenlor
