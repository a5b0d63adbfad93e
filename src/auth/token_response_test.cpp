/*
 * Tests pin each step of token handling: parse's shape and range rules, token_error's extraction,
 * token_answer's choice by status, and credential's expiry, renewal and scope. Errors are compared
 * as whole AuthError values, so a changed message text breaks these tests. The helpers metadata
 * and answer dereference their results unchecked and must only be given inputs that parse.
 */
#include "auth/token_response.h"

#include <gtest/gtest.h>

#include <limits>

namespace quenlor {
namespace {

// Builds the Unexpected kind of AuthError that refusals in these functions are compared with.
AuthError unexpected(std::string text) { return AuthError(AuthError::Unexpected{std::move(text)}); }

// These texts must match the literals in TokenResponse::parse character for character.
const AuthError unreadable = unexpected("not an OAuth token response");
const AuthError out_of_range = unexpected("empty access token or an expiry outside 1 s to 24 h");

TEST(TokenResponseParse, ReadsAGoodAnswer) {
  // Leading and trailing white space and an unknown member with nested content are accepted; 86400
  // is the largest expiry parse allows.
  auto answer = TokenResponse::parse(
      R"( {"access_token":"a","token_type":"bearer","expires_in":86400,"extra":[{"x":null}]} )");
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(answer->access_token.expose(), "a");
  EXPECT_EQ(answer->expires_in, 86400u);
  EXPECT_FALSE(answer->refresh_token);
  EXPECT_FALSE(answer->scope);

  // The scope stays exactly as sent, spaces included; splitting happens only in login::credential.
  answer = TokenResponse::parse(
      R"({"access_token":"a","token_type":"BEARER","expires_in":1,"refresh_token":"r","scope":" a  b "})");
  ASSERT_TRUE(answer);
  ASSERT_TRUE(answer->refresh_token);
  EXPECT_EQ(answer->refresh_token->expose(), "r");
  EXPECT_EQ(answer->scope, " a  b ");

  // Array form: members by position, in the order of token_fields.
  answer = TokenResponse::parse(R"(["a","Bearer",3600,"r","s"])");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->refresh_token->expose(), "r");
  EXPECT_EQ(answer->scope, "s");
}

// An empty string and null for refresh_token both end up as no refresh token, in object and array
// form alike.
TEST(TokenResponseParse, AnEmptyOrNullRefreshTokenIsNone) {
  for (const char* body : {R"({"access_token":"a","token_type":"Bearer","expires_in":60,"refresh_token":""})",
                           R"({"access_token":"a","token_type":"Bearer","expires_in":60,"refresh_token":null})",
                           R"(["a","Bearer",60,null,null])"}) {
    const auto answer = TokenResponse::parse(body);
    ASSERT_TRUE(answer) << body;
    EXPECT_FALSE(answer->refresh_token) << body;
  }
}

TEST(TokenResponseParse, RefusesWithTheFirstBrokenRule) {
  struct Case {
    std::string_view body;
    AuthError error;
  };
  // Reading rules: expires_in must be a JSON integer without fraction or exponent that fits in 64
  // bits and is not negative; member names match case-sensitively; duplicates and trailing content
  // are refused. The quoted token type in messages escapes quotes, backslashes, control characters
  // and characters such as U+0085 and U+200E, but keeps a plain accented letter.
  const Case cases[] = {
      {"", unreadable},
      {"null", unreadable},
      {R"({"access_token":"a","token_type":"Bearer","expires_in":3600.5})", unreadable},
      {R"({"access_token":"a","token_type":"Bearer","expires_in":-1})", unreadable},
      {R"({"access_token":"a","token_type":"Bearer","expires_in":"60"})", unreadable},
      {R"({"access_token":"a","token_type":"Bearer","expires_in":1e2})", unreadable},
      {R"({"access_token":"a","token_type":"Bearer","expires_in":18446744073709551616})", unreadable},
      {R"({"access_token":5,"token_type":"Bearer","expires_in":60})", unreadable},
      {R"({"access_token":null,"token_type":"Bearer","expires_in":60})", unreadable},
      {R"({"access_token":"a","expires_in":60})", unreadable},
      {R"({"access_token":"a","access_token":"b","token_type":"Bearer","expires_in":60})", unreadable},
      {R"({"access_token":"a","token_type":"Bearer","expires_in":60,"scope":"x","scope":"x"})", unreadable},
      {R"({"access_token":"a","token_type":"Bearer","expires_in":60} {})", unreadable},
      {R"({"Access_Token":"a","token_type":"Bearer","expires_in":60})", unreadable},
      {R"(["a","Bearer",60,null])", unreadable},
      {R"(["a","Bearer",60])", unreadable},
      {R"(["a","Bearer",60,null,null,null])", unreadable},
      {R"({"access_token":"a","token_type":"mac","expires_in":60})",
       unexpected(R"(token type "mac", expected Bearer)")},
      {R"({"access_token":"a","token_type":"Bearer ","expires_in":60})",
       unexpected(R"(token type "Bearer ", expected Bearer)")},
      {R"({"access_token":"a","token_type":"Bearer1","expires_in":0})",
       unexpected(R"(token type "Bearer1", expected Bearer)")},
      {R"({"access_token":"a","token_type":"a\"b\\c\td\re\nf\u0000g\u0085h\u200Ei","expires_in":60})",
       unexpected(R"(token type "a\"b\\c\td\re\nf\0g\u{85}h\u{200e}i", expected Bearer)")},
      {R"({"access_token":"a","token_type":"b\u00e9r","expires_in":60})",
       unexpected("token type \"b\xC3\xA9r\", expected Bearer")},
      {R"({"access_token":"","token_type":"Bearer","expires_in":60})", out_of_range},
      {R"({"access_token":"a","token_type":"Bearer","expires_in":0})", out_of_range},
      {R"({"access_token":"a","token_type":"Bearer","expires_in":86401})", out_of_range},
  };
  for (const auto& c : cases) {
    const auto answer = TokenResponse::parse(c.body);
    // ASSERT ends the test at the first body parse accepts, so later cases go unreported.
    ASSERT_FALSE(answer) << c.body;
    EXPECT_EQ(answer.error(), c.error) << c.body << "\n" << answer.error().message();
  }
}

TEST(TokenError, ReadsOnlyAStringErrorOfAnObject) {
  EXPECT_EQ(login::token_error(R"({"error":"invalid_grant","error_description":"x"})"), "invalid_grant");
  // The code is returned exactly, spaces and letter case included.
  EXPECT_EQ(login::token_error(R"({"error":"Access Denied "})"), "Access Denied ");
  // Nothing for a non-string or null error, a non-object, non-JSON, an empty body, or an object
  // followed by other text.
  for (const char* body : {R"({"error":7})", R"({"error":null})", R"(["error"])", R"({})", "<html>502</html>", "",
                           R"({"error":"x"} trailing)"}) {
    EXPECT_EQ(login::token_error(body), std::nullopt) << body;
  }
}

TEST(TokenAnswer, ClassifiesByStatusThenErrorCode) {
  struct Case {
    std::uint16_t status;
    std::string_view body;
    AuthError error;
  };
  // The status decides first: a 200 with an error body goes to parse and is unreadable, 299 still
  // counts as success, and 302 counts as failure.
  const Case cases[] = {
      {400, R"({"error":"access_denied"})", AuthError(AuthError::Denied{})},
      {400, R"({"error":"invalid_grant"})", unexpected("the sign-in was refused (invalid_grant); start it again")},
      {401, R"({"error":"ACCESS_DENIED"})", unexpected("the sign-in was refused (ACCESS_DENIED); start it again")},
      {502, "<html>Bad gateway</html>", unexpected("the token endpoint answered HTTP 502")},
      {302, "", unexpected("the token endpoint answered HTTP 302")},
      {200, R"({"error":"access_denied"})", unreadable},
      {299, R"({"access_token":"a","token_type":"x","expires_in":60})",
       unexpected(R"(token type "x", expected Bearer)")},
  };
  for (const auto& c : cases) {
    const auto answer = login::token_answer(c.status, c.body);
    ASSERT_FALSE(answer) << c.status << " " << c.body;
    EXPECT_EQ(answer.error(), c.error) << c.status << " " << c.body;
  }
  // 201 is also a success status.
  EXPECT_TRUE(login::token_answer(201, R"({"access_token":"a","token_type":"Bearer","expires_in":1})"));
}

// The metadata of a sign-in server at https://h.
Metadata metadata() {
  return *Metadata::parse(
      R"({"issuer":"https://h","authorization_endpoint":"https://h/a","token_endpoint":"https://h/token"})",
      *Issuer::parse("https://h"));
}

TokenResponse answer(std::string_view body) { return *TokenResponse::parse(body); }

// Expiry 1000 + 3600 = 4600; the scope " a  b\tc " is split on spaces and tabs into a, b and c,
// with empty parts dropped.
TEST(LoginCredential, BuildsARenewableCredential) {
  auto made = login::credential(
      CredentialKind::person, metadata(), "https://h/api/v1", "client-1",
      answer(R"({"access_token":"at","token_type":"Bearer","expires_in":3600,"refresh_token":"rt",
                 "scope":" a  b\tc "})"),
      1000);
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(made->kind(), CredentialKind::person);
  EXPECT_EQ(made->issuer().text(), "https://h");
  EXPECT_EQ(made->resource(), "https://h/api/v1");
  EXPECT_EQ(made->access_token().expose(), "at");
  EXPECT_EQ(made->expires_at(), 4600u);
  ASSERT_TRUE(made->refresh_token());
  EXPECT_EQ(made->refresh_token()->expose(), "rt");
  EXPECT_EQ(made->client_id(), "client-1");
  EXPECT_EQ(made->token_endpoint(), "https://h/token");
  EXPECT_EQ(made->scope(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(LoginCredential, WithoutARefreshTokenItCannotBeRenewed) {
  // now is 10 below the maximum, so adding 3600 would wrap without saturation.
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  auto made =
      login::credential(CredentialKind::agent, metadata(), "https://h/api/mcp", "client-1",
                        answer(R"({"access_token":"at","token_type":"Bearer","expires_in":3600})"), most - 10);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->expires_at(), most);  // saturates
  EXPECT_FALSE(made->refresh_token());
  EXPECT_FALSE(made->client_id());
  EXPECT_FALSE(made->token_endpoint());
  EXPECT_TRUE(made->scope().empty());
}

TEST(LoginCredential, RefusesAResourceOffTheIssuerOrABadToken) {
  const auto good = R"({"access_token":"at","token_type":"Bearer","expires_in":60,"refresh_token":"rt"})";
  auto off = login::credential(CredentialKind::person, metadata(), "https://h2/api/v1", "c", answer(good), 0);
  ASSERT_FALSE(off);
  ASSERT_TRUE(off.error().as<AuthError::Invalid>());
  EXPECT_EQ(off.error().as<AuthError::Invalid>()->field, "resource");

  // A space inside the access token passes parse but is refused by credential, naming the field
  // "token".
  auto spaced = login::credential(CredentialKind::person, metadata(), "https://h/api/v1", "c",
                                  answer(R"({"access_token":"a t","token_type":"Bearer","expires_in":60})"), 0);
  ASSERT_FALSE(spaced);
  ASSERT_TRUE(spaced.error().as<AuthError::Invalid>());
  EXPECT_EQ(spaced.error().as<AuthError::Invalid>()->field, "token");
}

}  // namespace
}  // namespace quenlor
