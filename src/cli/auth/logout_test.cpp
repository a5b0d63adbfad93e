// `auth logout`: revocation at the sign-in server, the stored sign-in deleted, the profile
// forgotten in config.json, and what is printed.

#include <gtest/gtest.h>

#include "auth/store.h"
#include "cli/auth/logout.h"
#include "command_fixture.h"
#include "json/writer.h"
#include "platform/files.h"

namespace quenlor::cli::auth {
namespace {

using test::CommandTest;
using test::Ran;
using test::Reply;

// Fixture for `auth logout`: the sign-in lives in a file store under `dir()`, and `service` is a
// scripted server whose URL is both the issuer and the API origin.
class Logout : public CommandTest {
protected:
  // The issuer is the scripted server's own URL, so the profile key, the metadata document and the
  // stored credential all name the same server.
  Issuer issuer() const { return Issuer::parse(service.url()).value(); }
  ProfileKey key(std::string_view profile = "default") const {
    return ProfileKey::create(issuer(), profile).value();
  }

  // A person's sign-in in the file store, with refresh data when `client` is set.
  void store_sign_in(bool client = true, std::string_view access = "acc-1") {
    // A person's credential with access token `access` only; without refresh data it has no client
    // id, so logout asks no server.
    auto credential =
        Credential::create(CredentialKind::person, issuer(), service.url("/api/v1"), SecretText(access)).value();
    if (client) {
      // The client id "client-1" is what gives logout a reason to look up the server and revoke;
      // the revocation forms in the first test carry it.
      credential = std::move(credential).with_refresh(SecretText("ref-1"), "client-1", service.url("/token"));
    }
    // ASSERT in a void helper ends only this helper on failure, not the calling test.
    ASSERT_TRUE(store::open(StoreKind::file, dir()).value()->save(key(), credential));
  }

  // Two profiles plus an unrelated "keep" field: logout must erase only the "{url}#default" entry
  // and leave the rest as it was.
  std::string config() const {
    return fmt::format(R"({{"keep":1,"profiles":{{"{}#default":{{"store":"file","kind":"person"}},)"
                       R"("other":{{"store":"file","kind":"agent"}}}}}})",
                       service.url());
  }

  // `revocation` decides whether the metadata names "/revoke"; without it logout revokes nothing
  // and prints the "couldn't be told" outcome.
  void serve_metadata(bool revocation) {
    const std::string origin = service.url();
    std::string document = fmt::format(
        R"({{"issuer":"{0}","authorization_endpoint":"{0}/authorize","token_endpoint":"{0}/token")", origin);
    if (revocation) document += fmt::format(R"(,"revocation_endpoint":"{}/revoke")", origin);
    service.script("GET", "/.well-known/oauth-authorization-server", Reply::json(200, document + "}"));
  }

  // Reopens the file store, so this sees what is on disk rather than a copy held by the command.
  bool stored() const { return store::open(StoreKind::file, dir()).value()->load(key()).value().has_value(); }
};

TEST_F(Logout, RevokesBothTokensThenForgetsTheSignIn) {
  store_sign_in();
  serve_metadata(true);
  // The refresh token is revoked first and gets 200; the access token then gets 503, yet the
  // expected output is still the revoked sentence.
  service.script("POST", "/revoke", Reply::json(200, "{}"));
  service.script("POST", "/revoke", Reply::json(503, "{}"));
  Ran ran = run({"auth", "logout"}, {.format = Format::table, .env = {}, .config = config()});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  EXPECT_EQ(ran.out, fmt::format("Signed out of {} (profile default).\n", service.url()));

  std::vector<std::string> forms;
  for (const auto& request : service.requests()) {
    if (request.path() == "/revoke") forms.push_back(request.body);
  }
  EXPECT_EQ(forms, (std::vector<std::string>{"token=ref-1&client_id=client-1", "token=acc-1&client_id=client-1"}));
  EXPECT_FALSE(stored());
  // `settings()` is the command's saved result and must equal the file read back, so the erase
  // reached config.json.
  EXPECT_EQ(json::to_text(settings()), R"({"keep":1,"profiles":{"other":{"store":"file","kind":"agent"}}})");
  EXPECT_EQ(json::parse(platform::read_text_file(dir() / "config.json").value().value()).value(),
            boost::json::value(settings()))
      << "saved";
}

TEST_F(Logout, WithoutARevocationEndpointNothingIsSentToIt) {
  store_sign_in();
  serve_metadata(false);
  // No format given, so the JSON record is printed; "removed" is true because the store held the
  // sign-in.
  Ran ran = run({"auth", "logout"}, {.env = {}, .config = config()});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  EXPECT_EQ(ran.out, R"({"status":"signed_out","profile":"default","revoked":false,"removed":true})"
                     "\n");
  EXPECT_EQ(service.requests().size(), 1u) << "the metadata only";

  // A second logout finds no stored sign-in and fails before reaching the server.
  ran = run({"auth", "logout"}, {.env = {}, .config = config()});
  ASSERT_FALSE(ran.result) << "the sign-in is gone";
  EXPECT_EQ(ran.result.error().code, "AUTHENTICATION_REQUIRED");
}

TEST_F(Logout, ASignInWithoutAClientIdAsksNoServer) {
  store_sign_in(false);
  // With an empty config and QUENLOR_STORE=file, the erase still leaves an empty "profiles" object
  // behind.
  Ran ran = run({"auth", "logout"}, {.format = Format::table, .env = {{"QUENLOR_STORE", "file"}}, .config = "{}"});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  EXPECT_EQ(ran.out,
            "Removed the sign-in from this computer. Quenlor couldn't be told, so also sign it "
            "out in Settings \u203a Account & security.\n");
  EXPECT_TRUE(service.requests().empty());
  EXPECT_EQ(json::to_text(settings()), R"({"profiles":{}})");
}

TEST_F(Logout, RefusedWithATokenInTheEnvironment) {
  store_sign_in();
  // A single space counts as a set token, and the refusal comes before the store is touched.
  Ran ran = run({"auth", "logout"}, {.env = {{"QUENLOR_TOKEN", " "}}, .config = config()});
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().code, "INVALID_INPUT");
  EXPECT_EQ(ran.result.error().message,
            "This command runs with QUENLOR_TOKEN from the environment; unset it to sign out. "
            "Quenlor never stores it.");
  EXPECT_TRUE(stored());
}

// The profile is named "agent" but its config entry says "person"; logout goes by the entry and
// signs it out.
TEST_F(Logout, APersonsSignInUnderTheAgentProfileIsSignedOut) {
  auto credential =
      Credential::create(CredentialKind::person, issuer(), service.url("/api/v1"), SecretText("acc")).value();
  ASSERT_TRUE(store::open(StoreKind::file, dir()).value()->save(key("agent"), credential));
  const std::string config =
      fmt::format(R"({{"profiles":{{"{}#agent":{{"store":"file","kind":"person"}}}}}})", service.url());
  Ran ran = run({"auth", "logout", "--profile", "agent"}, {.env = {}, .config = config});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  EXPECT_EQ(ran.out, R"({"status":"signed_out","profile":"agent","revoked":false,"removed":true})"
                     "\n");
}

}  // namespace
}  // namespace quenlor::cli::auth
