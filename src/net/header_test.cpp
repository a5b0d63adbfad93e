/*
 * Checks the header helpers on small hand-built answers and headers. It covers which answer values
 * read as present and which retry-after texts give seconds. It also checks that refuse_header
 * rejects control characters and bad names with a usage failure that never echoes the value.
 */
#include "net/header.h"

#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quenlor::net {
namespace {

using platform::HttpHeader;
using platform::HttpResponse;

// A 200 answer carrying exactly the given (name, value) pairs, in order.
HttpResponse answer_with(std::vector<std::pair<std::string, std::string>> headers) {
  HttpResponse answer;
  answer.status = 200;
  answer.headers = std::move(headers);
  return answer;
}

TEST(AnswerHeader, FirstValueWhenPrintable) {
  // The same name appears twice in different case, so the first stored value must win.
  const HttpResponse answer = answer_with({{"X-Request-Id", "req-1"},
                                           {"x-request-id", "req-2"},
                                           {"Retry-After", "7"},
                                           {"X-Tabbed", "a\tb"},
                                           {"X-Latin", "caf\xC3\xA9"},
                                           {"X-Bell", "a\x07"}});
  EXPECT_EQ(header(answer, "x-request-id"), "req-1");
  EXPECT_EQ(header(answer, "RETRY-AFTER"), "7");
  EXPECT_EQ(header(answer, "x-tabbed"), "a\tb");
  // Non-ASCII and control bytes make a header read as absent, and so does a name with spaces.
  EXPECT_EQ(header(answer, "x-latin"), std::nullopt);
  EXPECT_EQ(header(answer, "x-bell"), std::nullopt);
  EXPECT_EQ(header(answer, "x-absent"), std::nullopt);
  EXPECT_EQ(header(answer, "x request id"), std::nullopt);
}

TEST(RetryAfter, WholeSecondsOnly) {
  const std::optional<std::uint64_t> absent;
  // The largest 64-bit value is accepted and one more is absent. A second sign, a lone sign, inner
  // spaces and an HTTP date are absent too.
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"5", 5},
      {"+5", 5},
      {" 5 ", 5},
      {"\t30\t", 30},
      {"\xC2\xA0"
       "12",
       12},  // Unicode white space around it
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", absent},
      {"-5", absent},
      {"5s", absent},
      {"5.0", absent},
      {"+", absent},
      {"++5", absent},
      {"", absent},
      {"  ", absent},
      {"5 5", absent},
      {"Wed, 21 Oct 2015 07:28:00 GMT", absent},
  };
  for (const auto& [text, seconds] : cases) EXPECT_EQ(read_retry_after(text), seconds) << '"' << text << '"';

  EXPECT_EQ(retry_after(answer_with({{"Retry-After", " +9 "}})), 9u);
  EXPECT_EQ(retry_after(answer_with({})), std::nullopt);
}

TEST(RefuseHeader, LineBreaksAndControlsNeverReachTheWire) {
  EXPECT_EQ(refuse_header(HttpHeader("Idempotency-Key", "k-1")), std::nullopt);
  // Unlike reading an answer header, refusing lets a tab and non-ASCII bytes through; an empty
  // value passes too.
  EXPECT_EQ(refuse_header(HttpHeader("X-Note", "tab\there, caf\xC3\xA9")), std::nullopt);
  EXPECT_EQ(refuse_header(HttpHeader("X-Empty", "")), std::nullopt);

  // CR, LF, NUL, other C0 controls and DEL each make the value unsendable.
  for (const std::string& value : {std::string("a\r\nX-Injected: 1"), std::string("a\nb"), std::string("a\rb"),
                                   std::string("a\0b", 3), std::string("a\x01"), std::string("a\x7F")}) {
    const auto refused = refuse_header(HttpHeader("Quenlor-Step-Up", value, true));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->code, "INVALID_INPUT");
    EXPECT_EQ(refused->kind, ExitKind::usage);
    EXPECT_FALSE(refused->retryable);
    // The message names only the header, never the value it carries.
    EXPECT_EQ(refused->message,
              "The Quenlor-Step-Up header holds a line break or another control character, so it can't be sent.");
  }

  const auto bad_name = refuse_header(HttpHeader("X Bad:", "v"));
  ASSERT_TRUE(bad_name.has_value());
  EXPECT_EQ(bad_name->code, "INVALID_INPUT");
  // A bad name is echoed as given.
  EXPECT_EQ(bad_name->message, "X Bad: is not a valid HTTP header name.");
}

}  // namespace
}  // namespace quenlor::net
