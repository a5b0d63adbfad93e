#include "auth/credential.h"

#include <gtest/gtest.h>

namespace quenlor {
namespace {

// value() throws when Issuer::parse refuses the text, so a bad issuer ends the test with an
// exception.
Issuer issuer(std::string_view text) { return Issuer::parse(text).value(); }

std::expected<Credential, AuthError> make(std::string_view resource, std::string_view token,
                                          std::string_view issuer_text = "https://h") {
  return Credential::create(CredentialKind::person, issuer(issuer_text), resource, SecretText(token));
}

TEST(CredentialCreate, KeepsTheResourceWithoutTrailingSlashes) {
  struct Case {
    std::string_view resource, stored;
  };
  // Only trailing slashes are dropped, a doubled one entirely, and the letter case of host and
  // path stays as given.
  const Case cases[] = {
      {"https://h/api/v1", "https://h/api/v1"},
      {"https://h/api/v1//", "https://h/api/v1"},
      {"https://H/API/v1", "https://H/API/v1"},  // upper-case host accepted, kept as given
      {"https://h", "https://h"},
      {"https://h/", "https://h"},
  };
  for (const auto& c : cases) {
    const auto credential = make(c.resource, "tok");
    // An ASSERT rather than an EXPECT, because the accessors below would read the value of a
    // failed expected. The message names the resource and the reason.
    ASSERT_TRUE(credential) << c.resource << ": " << credential.error().message();
    EXPECT_EQ(credential->resource(), c.stored);
    EXPECT_EQ(credential->kind(), CredentialKind::person);
    EXPECT_EQ(credential->access_token().expose(), "tok");
    // A fresh credential carries only the access token: no refresh token, client id, token
    // endpoint or expiry, and an empty scope.
    EXPECT_FALSE(credential->refresh_token());
    EXPECT_FALSE(credential->client_id());
    EXPECT_FALSE(credential->token_endpoint());
    EXPECT_FALSE(credential->expires_at());
    EXPECT_TRUE(credential->scope().empty());
  }
}

TEST(CredentialCreate, RefusesResourcesOffTheIssuersOrigin) {
  struct Case {
    std::string_view resource, text;
  };
  const Case cases[] = {
      {"https://h2/api/v1", "https://h2/api/v1 is not on the issuer's origin https://h"},
      {"https://h:443/api/v1", "https://h:443/api/v1 is not on the issuer's origin https://h"},
      {"http://h/api/v1", "http://h/api/v1 is not on the issuer's origin https://h"},
      {"h/api/v1", "h/api/v1: not an http(s) URL"},
      {"https://u@h/api/v1", "https://u@h/api/v1: not an http(s) URL"},
  };
  for (const auto& c : cases) {
    const auto credential = make(c.resource, "tok");
    ASSERT_FALSE(credential) << c.resource;
    EXPECT_EQ(credential.error(), AuthError(AuthError::Invalid{"resource", std::string(c.text)}));
  }
}

TEST(CredentialCreate, TokenRule) {
  // 32768 bytes is the longest token accepted; the first bad case is one byte more.
  const std::string longest(32768, 'a');
  EXPECT_TRUE(make("https://h", longest));
  EXPECT_TRUE(make("https://h", "a.b-c_d~e+f/g=\xC3\xA9"));  // any visible UTF-8

  const std::string bad[] = {
      std::string(32769, 'a'),
      "",
      "a b",
      "a\tb",
      "a\xC2\xA0"
      "b",  // no-break space
      "a\xE2\x80\xA8"
      "b",  // line separator
      "a\xE3\x80\x80"
      "b",  // ideographic space
      std::string("a\0b", 3),
      "a\x7F",
      "a\xC2\x85",  // U+0085, both control and white space
      "a\xC2\x9F",  // a C1 control
      "a\xFF"
      "b",      // not UTF-8
      "a\xC3",  // cut short
  };
  for (const auto& token : bad) {
    const auto credential = make("https://h", token);
    // Only the size is streamed, since several tokens hold NUL, control or non-UTF-8 bytes.
    ASSERT_FALSE(credential) << token.size();
    // Every refusal gives the same text, whichever rule the token broke.
    EXPECT_EQ(credential.error(),
              AuthError(AuthError::Invalid{"token", "empty, too long, or not a bearer token"}));
  }
}

TEST(CredentialMaySendTo, SameOriginAndAPathAtOrBelowTheResource) {
  const auto credential = make("https://h/api/v1", "tok");
  ASSERT_TRUE(credential);
  struct Case {
    std::string_view url;
    bool allowed;
  };
  // Scheme and host match in any case, the path only exactly. The path must equal the resource
  // path or continue it after a slash, so /api/v10 and /api/v1x are refused. A query or fragment
  // does not count against the path. A relative URL, user info, another port or a look-alike host
  // is refused.
  const Case cases[] = {
      {"https://h/api/v1", true},
      {"https://H/api/v1?limit=5", true},
      {"https://h/api/v1/clients", true},
      {"HTTPS://h/api/v1/clients#x", true},
      {"https://h/api/v1/", true},
      {"https://h/api/v10", false},  // shares only a prefix
      {"https://h/api/v1x/clients", false},
      {"https://h:443/api/v1", false},
      {"http://h/api/v1", false},
      {"https://h/api/V1", false},
      {"https://h/api", false},
      {"https://h", false},
      {"https://u@h/api/v1", false},
      {"https://h.evil/api/v1", false},
      {"/api/v1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(credential->may_send_to(c.url), c.allowed) << c.url;
}

TEST(CredentialMaySendTo, AResourceWithoutPathAllowsItsWholeOrigin) {
  const auto credential = make("https://h/", "tok");
  ASSERT_TRUE(credential);
  EXPECT_TRUE(credential->may_send_to("https://h"));
  EXPECT_TRUE(credential->may_send_to("https://h/anything/at/all"));
  EXPECT_FALSE(credential->may_send_to("https://h2/"));
}

TEST(Credential, WithRefreshReplacesAndCloneIsIndependent) {
  auto made = make("https://h/api/v1", "access");
  ASSERT_TRUE(made);
  // with_refresh takes the credential as an rvalue, hence the std::move. The second call replaces
  // all three refresh fields rather than keeping the first ones.
  Credential credential = std::move(*made).with_refresh(SecretText("r1"), "c1", "https://h/t1");
  credential = std::move(credential).with_refresh(SecretText("r2"), "c2", "https://h/t2");
  EXPECT_EQ(credential.refresh_token()->expose(), "r2");
  EXPECT_EQ(credential.client_id(), "c2");
  EXPECT_EQ(credential.token_endpoint(), "https://h/t2");

  credential.set_scope({"a", "b"});
  credential.set_expires_at(42);
  Credential copy = credential.clone();
  EXPECT_EQ(copy, credential);
  // The differing data pointers show that the clone's secrets sit in buffers of their own, not
  // shared with the original.
  EXPECT_NE(copy.access_token().expose().data(), credential.access_token().expose().data());
  EXPECT_NE(copy.refresh_token()->expose().data(), credential.refresh_token()->expose().data());
}

TEST(SplitScope, PiecesBetweenRunsOfWhiteSpace) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(credential::split_scope(" a  b\tc "), (Pieces{"a", "b", "c"}));
  // Non-ASCII white space splits too, and a trailing one leaves no empty piece.
  EXPECT_EQ(credential::split_scope("a\xE2\x80\x83"
                                    "b\xC2\xA0"),
            (Pieces{"a", "b"}));
  EXPECT_EQ(credential::split_scope("x"), (Pieces{"x"}));
  // An empty or all-white-space scope gives no pieces at all.
  EXPECT_EQ(credential::split_scope(""), Pieces{});
  EXPECT_EQ(credential::split_scope(" \n\t "), Pieces{});
}

}  // namespace
}  // namespace quenlor
