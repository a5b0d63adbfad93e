#include "auth/authorization.h"

#include <gtest/gtest.h>

#include "auth/form.h"
#include "auth/pkce.h"

namespace quenlor {
namespace {

// Shorthand for the unexpected-answer error that `finish` returns for each rejected callback.
AuthError unexpected(std::string text) { return AuthError(AuthError::Unexpected{std::move(text)}); }

// The metadata of https://h with this authorization endpoint.
Metadata metadata(std::string_view authorization_endpoint) {
  // The parse result is dereferenced without a check, so these tests need this body to always
  // parse.
  const std::string body = R"({"issuer":"https://h","authorization_endpoint":")" +
                           std::string(authorization_endpoint) + R"(","token_endpoint":"https://h/token"})";
  return *Metadata::parse(body, *Issuer::parse("https://h"));
}

constexpr std::string_view redirect = "http://127.0.0.1:8976/oauth/callback";

Authorization start(std::string_view endpoint = "https://h/authorize") {
  // The extras show that keys go in as written (the space in "device name" stays), while values
  // are encoded: the apostrophe becomes %27 and the asterisk %2A.
  const Authorization::ExtraPair extra[] = {{"device name", "Ann's Mac*"}, {"x", "1"}};
  return Authorization::create(metadata(endpoint), "cli", redirect, "clients:read work:write", "https://h/api/v1",
                               extra)
      .value();
}

// The verifier of an authorization, as its token form carries it.
std::string verifier_of(const Authorization& authorization) {
  // `Authorization` has no accessor for the verifier, so it is read back out of the token form,
  // whose body parses like a query.
  const auto form = login::query_params(authorization.token_form("c").expose());
  return std::string(*login::first_param(form, "code_verifier"));
}

TEST(AuthorizationCreate, BuildsTheAddressForEachKindOfEndpoint) {
  struct Case {
    std::string_view endpoint;
    std::string_view start;  // what stands before the first added pair
  };
  // An endpoint without a query gets "?". One with a query gets "&" before the first added pair. A
  // bare trailing "?" is used as it is, and a query that ends in "&" gets a second "&".
  const Case cases[] = {
      {"https://h/authorize", "https://h/authorize?"},
      {"https://h/authorize?tenant=t%20x", "https://h/authorize?tenant=t%20x&"},
      {"https://h/authorize?", "https://h/authorize?"},
      {"https://h/authorize?a=1&", "https://h/authorize?a=1&&"},  // only a final "?" is reused
  };
  for (const auto& c : cases) {
    const Authorization authorization = start(c.endpoint);
    // The expected challenge is recomputed from the verifier, which ties the address to the same
    // verifier the token form sends. The space in the scope becomes "+".
    const std::string expected = std::string(c.start) +
                                 "response_type=code&client_id=cli"
                                 "&redirect_uri=http%3A%2F%2F127.0.0.1%3A8976%2Foauth%2Fcallback"
                                 "&scope=clients%3Aread+work%3Awrite&state=" +
                                 authorization.state() +
                                 "&code_challenge=" + login::pkce_challenge(verifier_of(authorization)).value() +
                                 "&code_challenge_method=S256&resource=https%3A%2F%2Fh%2Fapi%2Fv1"
                                 "&device name=Ann%27s+Mac%2A&x=1";
    EXPECT_EQ(authorization.url(), expected) << c.endpoint;
  }
}

TEST(AuthorizationCreate, DrawsAFreshStateAndVerifierEachTime) {
  const Authorization a = start();
  const Authorization b = start();
  EXPECT_EQ(a.state().size(), 32u);
  EXPECT_EQ(verifier_of(a).size(), 43u);
  // Two sign-ins made one after the other must differ in both state and verifier.
  EXPECT_NE(a.state(), b.state());
  EXPECT_NE(verifier_of(a), verifier_of(b));
  EXPECT_EQ(a.client_id(), "cli");
  EXPECT_EQ(a.redirect_uri(), redirect);
  EXPECT_EQ(a.resource(), "https://h/api/v1");
  EXPECT_EQ(a.issuer().text(), "https://h");
}

TEST(AuthorizationCreate, SendsAnEmptyScope) {
  const auto authorization =
      Authorization::create(metadata("https://h/a"), "cli", redirect, "", "https://h/api/mcp").value();
  // The scope pair appears even with an empty value, just before the state.
  EXPECT_NE(authorization.url().find("&scope=&state="), std::string::npos) << authorization.url();
  EXPECT_TRUE(authorization.url().ends_with("&resource=https%3A%2F%2Fh%2Fapi%2Fmcp"));
}

TEST(AuthorizationFinish, ChecksStateThenIssuerThenErrorThenCode) {
  const Authorization authorization = start();
  const std::string state = "state=" + authorization.state();
  const std::string base = "http://127.0.0.1:8976/oauth/callback?";
  const AuthError state_mismatch =
      unexpected("the sign-in answer doesn't belong to this sign-in (state mismatch)");
  const AuthError issuer_mismatch = unexpected("the sign-in answer came from another server (issuer mismatch)");
  struct Case {
    std::string callback;
    std::expected<std::string, AuthError> result;
  };
  // The rows follow the order of checks. A wrong or missing state fails first, even over a
  // refusal. Next, a missing, different or unparsable "iss" fails, even on a refusal. Then comes
  // "error", then the code. Issuer matching ignores the case of scheme and host and a trailing
  // "/". A state found only in the fragment doesn't count, the first of two codes is taken, and an
  // empty code counts as none.
  const Case cases[] = {
      {base + "code=c1&" + state + "&iss=https%3A%2F%2Fh", "c1"},
      {state + "&iss=https://h&code=c%2B1+x", "c+1 x"},  // a pasted query
      {base + state + "&iss=HTTPS%3A%2F%2FH%2F&code=c1#frag", "c1"},
      {base + state + "&iss=https://h&code=first&code=second", "first"},
      {base + "code=c1&iss=https://h", std::unexpected(state_mismatch)},
      {base + "state=wrong&iss=https://h&code=c1", std::unexpected(state_mismatch)},
      {base + "state=wrong&" + state + "&iss=https://h&code=c1", std::unexpected(state_mismatch)},
      {base + "state=wrong&iss=https://h&error=access_denied", std::unexpected(state_mismatch)},
      {base + "code=c1&iss=https://h#" + state, std::unexpected(state_mismatch)},
      {base + state + "&code=c1", std::unexpected(issuer_mismatch)},
      {base + state + "&iss=https://g&code=c1", std::unexpected(issuer_mismatch)},
      {base + state + "&iss=https://h/oauth&code=c1", std::unexpected(issuer_mismatch)},
      {base + state + "&iss=not+a+url&error=access_denied", std::unexpected(issuer_mismatch)},
      {base + state + "&iss=https://h&error=access_denied&code=c1",
       std::unexpected(AuthError(AuthError::Denied{}))},
      {base + state + "&iss=https://h&error=server_error&error_description=boom",
       std::unexpected(unexpected("sign-in failed: server_error"))},
      {base + state + "&iss=https://h&error=Access_Denied",
       std::unexpected(unexpected("sign-in failed: Access_Denied"))},
      {base + state + "&iss=https://h&code=", std::unexpected(unexpected("the sign-in answer has no code"))},
      {base + state + "&iss=https://h", std::unexpected(unexpected("the sign-in answer has no code"))},
  };
  for (const auto& c : cases) EXPECT_EQ(authorization.finish(c.callback), c.result) << c.callback;
}

TEST(AuthorizationTokenForm, HoldsTheSixPairsInOrder) {
  const Authorization authorization = start();
  // The code is encoded like any value: "/" becomes %2F and the space becomes "+".
  EXPECT_EQ(authorization.token_form("a/b c").expose(),
            "grant_type=authorization_code&client_id=cli&code=a%2Fb+c"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A8976%2Foauth%2Fcallback&code_verifier=" +
                verifier_of(authorization) + "&resource=https%3A%2F%2Fh%2Fapi%2Fv1");
}

TEST(ResourceFor, NamesTheRoad) {
  const Issuer issuer = *Issuer::parse("http://127.0.0.1:8080");
  EXPECT_EQ(login::resource_for(issuer, Channel::rest), "http://127.0.0.1:8080/api/v1");
  EXPECT_EQ(login::resource_for(issuer, Channel::mcp), "http://127.0.0.1:8080/api/mcp");
}

}  // namespace
}  // namespace quenlor
