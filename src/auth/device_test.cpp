/*
 * Tests DeviceAuthorization::parse on good answers in object and array form, on out-of-range
 * times, on each broken rule in the order the parser checks them, and on a loopback issuer. Tests
 * login::device_poll on each status and error code. The three errors below are the messages parse
 * itself returns.
 */
#include "auth/device.h"

#include <gtest/gtest.h>

namespace quenlor {
namespace {

AuthError unexpected(std::string text) { return AuthError(AuthError::Unexpected{std::move(text)}); }

const AuthError unreadable = unexpected("the device code answer isn't readable");
const AuthError off_issuer = unexpected("the device code page isn't on the sign-in server");
const AuthError incomplete = unexpected("the device code answer is incomplete");

// Dereferences without a check; only valid issuer texts are passed.
Issuer issuer(std::string_view text) { return *Issuer::parse(text); }

// A device answer from https://h with the given members after the required ones.
std::string answer_with(std::string_view more) {
  // Holds the four required members; the closing brace is added after any others.
  std::string body =
      R"({"device_code":"dc","user_code":"ABCD-EFGH","verification_uri":"https://h/device","expires_in":600)";
  // A comma is added only when there is something to add, so answer_with("") is the bare required
  // answer.
  if (!more.empty()) body += "," + std::string(more);
  return body + "}";
}

TEST(DeviceAuthorizationParse, ReadsAGoodAnswer) {
  auto device = DeviceAuthorization::parse(
      answer_with(R"("verification_uri_complete":"https://h/device?user_code=ABCD-EFGH","interval":7,"x":[1])"),
      issuer("https://h"));
  ASSERT_TRUE(device) << device.error().message();
  EXPECT_EQ(device->device_code.expose(), "dc");
  EXPECT_EQ(device->user_code, "ABCD-EFGH");
  EXPECT_EQ(device->verification_uri, "https://h/device");
  EXPECT_EQ(device->verification_uri_complete, "https://h/device?user_code=ABCD-EFGH");
  EXPECT_EQ(device->expires_in, 600u);
  EXPECT_EQ(device->interval, 7u);

  // In array form the values follow the field order. The null leaves verification_uri_complete
  // out, and the interval can be left off because only five values are required, so it takes the
  // default 5.
  auto array = DeviceAuthorization::parse(R"(["dc","u","https://h/d",null,5])", issuer("https://h"));
  ASSERT_TRUE(array);
  EXPECT_EQ(array->interval, 5u);
  EXPECT_FALSE(array->verification_uri_complete);
}

TEST(DeviceAuthorizationParse, HoldsTheTimesWithinTheirRanges) {
  struct Case {
    std::string_view members;
    std::uint64_t expires_in;
    std::uint64_t interval;
  };
  const Case cases[] = {
      {R"("expires_in":0)", 1, 5},
      {R"("expires_in":1800,"interval":null)", 1800, 5},
      {R"("expires_in":5000,"interval":0)", 1800, 1},
      {R"("expires_in":18446744073709551615,"interval":7)", 1800, 7},
      {R"("expires_in":60,"interval":61)", 60, 60},
      {R"("expires_in":60,"interval":60)", 60, 60},
  };
  for (const auto& c : cases) {
    const std::string body =
        R"({"device_code":"dc","user_code":"u","verification_uri":"https://h/d",)" + std::string(c.members) + "}";
    const auto device = DeviceAuthorization::parse(body, issuer("https://h"));
    ASSERT_TRUE(device) << body;
    EXPECT_EQ(device->expires_in, c.expires_in) << body;
    EXPECT_EQ(device->interval, c.interval) << body;
  }
}

// The reader refuses a wrongly typed or repeated member, a missing or null required member, an
// array with fewer than five or more than six values, and anything after the JSON value.
TEST(DeviceAuthorizationParse, RefusesWithTheFirstBrokenRule) {
  struct Case {
    std::string body;
    AuthError error;
  };
  const Case cases[] = {
      {"", unreadable},
      {answer_with(R"("interval":"5")"), unreadable},
      {answer_with(R"("interval":2.5)"), unreadable},
      {answer_with(R"("interval":-1)"), unreadable},
      {answer_with(R"("expires_in":60)"), unreadable},  // given twice
      {R"({"device_code":"dc","user_code":"u","verification_uri":"https://h/d"})", unreadable},
      {R"({"device_code":null,"user_code":"u","verification_uri":"https://h/d","expires_in":1})", unreadable},
      {R"(["dc","u","https://h/d",null])", unreadable},
      {R"(["dc","u","https://h/d",null,5,5,5])", unreadable},
      {answer_with("") + " []", unreadable},
      // The device page must lie under the issuer, byte for byte, and be safe.
      {R"({"device_code":"dc","user_code":"u","verification_uri":"https://h","expires_in":1})", off_issuer},
      {R"({"device_code":"dc","user_code":"u","verification_uri":"HTTPS://h/device","expires_in":1})", off_issuer},
      {R"({"device_code":"dc","user_code":"u","verification_uri":"https://H/device","expires_in":1})", off_issuer},
      {R"({"device_code":"dc","user_code":"u","verification_uri":"https://h.evil/device","expires_in":1})",
       off_issuer},
      {R"({"device_code":"dc","user_code":"u","verification_uri":"https://hx/device","expires_in":1})",
       off_issuer},
      {answer_with(R"("verification_uri_complete":"https://other/device?u=1")"), off_issuer},
      // The page is checked before the codes.
      {R"({"device_code":"dc","user_code":"","verification_uri":"https://g/d","expires_in":1})", off_issuer},
      {R"({"device_code":"","user_code":"u","verification_uri":"https://h/d","expires_in":1})", incomplete},
      {R"({"device_code":"dc","user_code":"","verification_uri":"https://h/d","expires_in":1})", incomplete},
      {R"({"device_code":"dc","user_code":"AB\nCD","verification_uri":"https://h/d","expires_in":1})", incomplete},
      {R"({"device_code":"dc","user_code":"AB\u0085CD","verification_uri":"https://h/d","expires_in":1})",
       incomplete},
      {R"({"device_code":"dc","user_code":"AB\u007fCD","verification_uri":"https://h/d","expires_in":1})",
       incomplete},
  };
  for (const auto& c : cases) {
    const auto device = DeviceAuthorization::parse(c.body, issuer("https://h"));
    ASSERT_FALSE(device) << c.body;
    // The message is streamed too, so a mismatch shows the text actually produced.
    EXPECT_EQ(device.error(), c.error) << c.body << "\n" << device.error().message();
  }
}

// A plain-http loopback issuer is accepted for its own pages; another port on the same address is
// not under it.
TEST(DeviceAuthorizationParse, AcceptsAPageUnderALoopbackIssuer) {
  const auto loopback = issuer("http://127.0.0.1:8080");
  EXPECT_TRUE(DeviceAuthorization::parse(
      R"({"device_code":"dc","user_code":"u","verification_uri":"http://127.0.0.1:8080/device","expires_in":1})",
      loopback));
  EXPECT_FALSE(DeviceAuthorization::parse(
      R"({"device_code":"dc","user_code":"u","verification_uri":"http://127.0.0.1:8081/device","expires_in":1})",
      loopback));
}

TEST(DevicePollClassification, FollowsTheErrorCode) {
  using Kind = DevicePoll::Kind;
  struct Case {
    std::uint16_t status;
    std::string_view body;
    // kind is set when the poll should succeed with that kind; otherwise error holds the expected
    // failure.
    std::optional<Kind> kind;  // else `error`
    std::optional<AuthError> error;
  };
  // Pending does not depend on the status, 400 or 428 alike. A 200 goes to the token parser even
  // with an error body, and that parser's message comes back as it is. A body without a string
  // error code gets the message that names the HTTP status.
  const Case cases[] = {
      {400, R"({"error":"authorization_pending"})", Kind::pending, {}},
      {428, R"({"error":"authorization_pending"})", Kind::pending, {}},
      {400, R"({"error":"slow_down"})", Kind::slow_down, {}},
      {200, R"({"access_token":"a","token_type":"Bearer","expires_in":60})", Kind::token, {}},
      {400, R"({"error":"access_denied"})", {}, AuthError(AuthError::Denied{})},
      {400, R"({"error":"expired_token"})", {}, AuthError(AuthError::TimedOut{})},
      {400, R"({"error":"invalid_grant"})", {}, unexpected("the device code was refused (invalid_grant)")},
      {400, R"({"error":"Slow_Down"})", {}, unexpected("the device code was refused (Slow_Down)")},
      {400, "", {}, unexpected("the token endpoint answered HTTP 400")},
      {503, R"({"error":5})", {}, unexpected("the token endpoint answered HTTP 503")},
      {200, R"({"error":"authorization_pending"})", {}, unexpected("not an OAuth token response")},
      {200,
       R"({"access_token":"a","token_type":"mac","expires_in":60})",
       {},
       unexpected(R"(token type "mac", expected Bearer)")},
  };
  for (const auto& c : cases) {
    auto poll = login::device_poll(c.status, c.body);
    if (c.kind) {
      ASSERT_TRUE(poll) << c.status << " " << c.body << ": " << poll.error().message();
      EXPECT_EQ(poll->kind, *c.kind) << c.body;
      // Only an approved poll carries a token.
      EXPECT_EQ(poll->token.has_value(), *c.kind == Kind::token) << c.body;
    } else {
      ASSERT_FALSE(poll) << c.status << " " << c.body;
      EXPECT_EQ(poll.error(), *c.error) << c.status << " " << c.body;
    }
  }
}

}  // namespace
}  // namespace quenlor
