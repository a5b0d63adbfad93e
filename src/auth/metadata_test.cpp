/*
 * Tests for `Metadata::parse`, `Metadata::supports_device_code` and `login::optional_endpoint`.
 * Most cases go through `parse_error`, which turns each parse into one comparable string: "ok",
 * the text of an `Unexpected` error, or a fixed fallback. The cases cover both JSON forms, the
 * order in which rules fail, the spellings of the issuer that are accepted, and the rule for
 * device-code support.
 */
#include "auth/metadata.h"

#include <gtest/gtest.h>

namespace quenlor {
namespace {

// Given only origins that `Issuer::parse` accepts, because the result is dereferenced unchecked.
Issuer issuer(std::string_view text) { return *Issuer::parse(text); }

// The error text of a failed parse against https://h, or "ok".
std::string parse_error(std::string_view body) {
  auto metadata = Metadata::parse(body, issuer("https://h"));
  if (metadata) return "ok";
  const auto* unexpected = metadata.error().as<AuthError::Unexpected>();
  return unexpected ? unexpected->text : "another kind of error";
}

// Unknown members, even nested ones that reuse a known name, are ignored; duplicate grant types
// stay; endpoint case, query, other hosts and ports are kept; a localhost http endpoint is
// allowed.
TEST(MetadataParse, KeepsEveryFieldAsTheDocumentWroteIt) {
  const auto metadata = Metadata::parse(R"({
      "issuer": "HTTPS://H/",
      "authorization_endpoint": "https://h/Authorize?tenant=T",
      "token_endpoint": "https://other.example:8443/token",
      "registration_endpoint": "http://localhost:9000/register",
      "revocation_endpoint": null,
      "device_authorization_endpoint": "https://h/device",
      "grant_types_supported": ["authorization_code", "refresh_token", "authorization_code"],
      "scopes_supported": ["a", {"nested": [1, null]}],
      "unknown": {"issuer": 5}
    })",
                                        issuer("https://h"));
  ASSERT_TRUE(metadata) << metadata.error().message();
  EXPECT_EQ(metadata->issuer.text(), "https://h");
  EXPECT_EQ(metadata->authorization_endpoint, "https://h/Authorize?tenant=T");
  EXPECT_EQ(metadata->token_endpoint, "https://other.example:8443/token");
  EXPECT_EQ(metadata->registration_endpoint, "http://localhost:9000/register");
  EXPECT_EQ(metadata->revocation_endpoint, std::nullopt);
  EXPECT_EQ(metadata->device_authorization_endpoint, "https://h/device");
  EXPECT_EQ(metadata->grant_types_supported,
            (std::vector<std::string>{"authorization_code", "refresh_token", "authorization_code"}));
}

// In array form values are read by position; the seventh value, when present, is the grant list.
TEST(MetadataParse, ReadsTheArrayForm) {
  auto six = Metadata::parse(R"(["https://h","https://h/a","https://h/t",null,null,null])", issuer("https://h"));
  ASSERT_TRUE(six);
  // With only six values the grant list is absent, so it becomes the default.
  EXPECT_EQ(six->grant_types_supported, std::vector<std::string>{"authorization_code"});
  auto seven = Metadata::parse(R"(["https://h","https://h/a","https://h/t","https://h/r",null,null,["x"]])",
                               issuer("https://h"));
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->registration_endpoint, "https://h/r");
  EXPECT_EQ(seven->grant_types_supported, std::vector<std::string>{"x"});
}

// Each body breaks a rule, and the expected text is the first failure in `parse`'s order.
TEST(MetadataParse, FailsWithTheFirstBrokenRule) {
  constexpr std::string_view unreadable = "the sign-in metadata isn't readable";
  struct Case {
    std::string_view body;
    std::string_view error;
  };
  // The unreadable cases are: an empty, null or blank body; a missing token endpoint; a repeated
  // issuer; a number endpoint; a null, string or non-text grant list; trailing text; a wrongly
  // cased member name; and arrays of five or eight values.
  const Case cases[] = {
      {"", unreadable},
      {"null", unreadable},
      {"  ", unreadable},
      {R"({"issuer":"https://h","authorization_endpoint":"https://h/a"})", unreadable},
      {R"({"issuer":"https://h","issuer":"https://h","authorization_endpoint":"https://h/a",
           "token_endpoint":"https://h/t"})",
       unreadable},
      {R"({"issuer":"https://h","authorization_endpoint":"https://h/a","token_endpoint":5})", unreadable},
      {R"({"issuer":"https://h","authorization_endpoint":"https://h/a","token_endpoint":"https://h/t",
           "grant_types_supported":null})",
       unreadable},
      {R"({"issuer":"https://h","authorization_endpoint":"https://h/a","token_endpoint":"https://h/t",
           "grant_types_supported":"authorization_code"})",
       unreadable},
      {R"({"issuer":"https://h","authorization_endpoint":"https://h/a","token_endpoint":"https://h/t",
           "grant_types_supported":[1]})",
       unreadable},
      {R"({"issuer":"https://h","authorization_endpoint":"https://h/a","token_endpoint":"https://h/t"} x)",
       unreadable},
      {R"({"Issuer":"https://h","authorization_endpoint":"https://h/a","token_endpoint":"https://h/t"})",
       unreadable},
      {R"(["https://h","https://h/a","https://h/t",null,null])", unreadable},
      {R"(["https://h","https://h/a","https://h/t",null,null,null,[],null])", unreadable},
      // The issuer is checked before the endpoints.
      {R"({"issuer":"https://h/oauth","authorization_endpoint":"http://h/a","token_endpoint":"https://h/t"})",
       "the sign-in metadata names another issuer (https://h/oauth)"},
      {R"({"issuer":" https://g ","authorization_endpoint":"https://h/a","token_endpoint":"https://h/t"})",
       "the sign-in metadata names another issuer ( https://g )"},
      {R"({"issuer":"http://h","authorization_endpoint":"https://h/a","token_endpoint":"https://h/t"})",
       "the sign-in metadata names another issuer (http://h)"},
      {R"({"issuer":"https://h","authorization_endpoint":"http://h/a","token_endpoint":"http://h/t"})",
       "unsafe endpoint http://h/a"},
      {R"({"issuer":"https://h","authorization_endpoint":"https://h/a","token_endpoint":"http://h/token"})",
       "unsafe endpoint http://h/token"},
      {R"({"issuer":"https://h","authorization_endpoint":"https://h/a","token_endpoint":"https://h/t",
           "revocation_endpoint":"ftp://h/r","device_authorization_endpoint":"http://h/d"})",
       "unsafe endpoint ftp://h/r"},
      {R"({"issuer":"https://h","authorization_endpoint":"https://h/a","token_endpoint":"https://h/t",
           "registration_endpoint":"https://u@h/r"})",
       "unsafe endpoint https://u@h/r"},
  };
  // Printing the body on a mismatch shows which case failed.
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.body), c.error) << c.body;
}

TEST(MetadataParse, AcceptsTheSameIssuerWrittenDifferently) {
  // JSON texts of the "issuer" member: case, a lone trailing "/" and white space around it.
  for (std::string_view named : {"https://h", "https://H", "HTTPS://h/", " https://h\\n"}) {
    // Only the issuer text varies; the endpoints are fixed and safe.
    const std::string body = R"({"issuer":")" + std::string(named) +
                             R"(","authorization_endpoint":"https://h/a","token_endpoint":"https://h/t"})";
    EXPECT_EQ(parse_error(body), "ok") << body;
  }
  // A loopback issuer may use http, and so may its endpoints.
  EXPECT_TRUE(Metadata::parse(R"({"issuer":"http://127.0.0.1:8080","authorization_endpoint":
      "http://127.0.0.1:8080/a","token_endpoint":"http://localhost:9000/token"})",
                              issuer("http://127.0.0.1:8080")));
}

// Only the first case has both the endpoint and the exact device-code grant.
TEST(MetadataSupportsDeviceCode, NeedsTheEndpointAndTheGrant) {
  struct Case {
    std::string_view members;
    bool supported;
  };
  // The cases are: endpoint only (the default grant list lacks the grant), grant only, the grant
  // in upper case (compared exactly), and an empty list (which becomes the default).
  const Case cases[] = {
      {R"("device_authorization_endpoint":"https://h/d","grant_types_supported":["a","urn:ietf:params:oauth:grant-type:device_code"])",
       true},
      {R"("device_authorization_endpoint":"https://h/d")", false},
      {R"("grant_types_supported":["urn:ietf:params:oauth:grant-type:device_code"])", false},
      {R"("device_authorization_endpoint":"https://h/d","grant_types_supported":["URN:IETF:PARAMS:OAUTH:GRANT-TYPE:DEVICE_CODE"])",
       false},
      {R"("device_authorization_endpoint":"https://h/d","grant_types_supported":[])", false},
  };
  // The issuer and required endpoints are fixed, so only the members under test change the result.
  for (const auto& c : cases) {
    const std::string body =
        R"({"issuer":"https://h","authorization_endpoint":"https://h/a","token_endpoint":"https://h/t",)" +
        std::string(c.members) + "}";
    const auto metadata = Metadata::parse(body, issuer("https://h"));
    ASSERT_TRUE(metadata) << body;
    EXPECT_EQ(metadata->supports_device_code(), c.supported) << body;
  }
}

// An IPv6 loopback host allows http; an upper-case scheme passes through unchanged; plain http to
// another host is refused with the exact error value.
TEST(OptionalEndpoint, PassesSafeEndpointsUnchanged) {
  EXPECT_EQ(login::optional_endpoint(std::nullopt).value(), std::nullopt);
  EXPECT_EQ(login::optional_endpoint("HTTPS://H/Revoke").value(), "HTTPS://H/Revoke");
  EXPECT_EQ(login::optional_endpoint("http://[::1]:5/r").value(), "http://[::1]:5/r");
  const auto refused = login::optional_endpoint("http://h/r");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), AuthError(AuthError::Unexpected{"unsafe endpoint http://h/r"}));
}

}  // namespace
}  // namespace quenlor
