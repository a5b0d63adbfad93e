// A sign-in and the secrets it carries: the token answer of a form post becomes a stored
// credential without leaving a copy of a token in memory that is freed on the way. (This program
// replaces operator new and delete to look at every block it frees.)

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "auth/form.h"
#include "auth/memory_store.h"
#include "auth/session.h"
#include "auth/sign_in_server.h"
#include "auth/token_response.h"
#include "fake_service.h"
#include "freed_memory.h"

namespace quenlor {
namespace {

using test::FakeService;
using test::FreedMemoryWatch;
using test::Reply;

constexpr std::string_view marker = "SeCrEt-91be0c47-ToKeN";

std::string secret(std::string_view tag) { return test::secret_text(marker, tag); }

TEST(SignInSecrets, ATokenAnswerReachesTheStoreWithoutLeavingCopies) {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
  auto runtime = std::move(platform::Runtime::create().value());
  FakeService service;
  const std::string origin = service.url();
  service.script("GET", "/.well-known/oauth-authorization-server",
                 Reply::json(200, R"({"issuer":")" + origin + R"(","authorization_endpoint":")" + origin +
                                      R"(/authorize","token_endpoint":")" + origin + R"(/token"})"));
  // Far larger than one read: the body grows many times on its way in.
  std::string answer = R"({"access_token":")";
  answer.reserve(300'300);
  answer.append(secret("-access")).append(R"(","token_type":"Bearer","expires_in":3600,"refresh_token":")");
  answer.append(secret("-refresh")).append(R"(","more":")").append(300'000, 'p').append(R"("})");
  service.script("POST", "/token", Reply::json(200, std::move(answer)));

  const Issuer issuer = Issuer::parse(origin).value();
  const SignInServer server = runtime->run(login::discover(*runtime, issuer)).value();
  auto store = std::make_shared<MemoryStore>();
  SecretText form;
  login::pair(form, "grant_type", "authorization_code");
  login::pair(form, "code_verifier", secret("-verifier"));

  {
    FreedMemoryWatch watch(marker);
    auto posted = runtime->run(login::post_form(server, server.metadata.token_endpoint, form.expose()));
    ASSERT_TRUE(posted.has_value()) << posted.error().message();
    auto tokens = login::token_answer(posted->status, posted->body.expose());
    ASSERT_TRUE(tokens.has_value()) << tokens.error().message();
    auto credential = login::credential(CredentialKind::person, server.metadata, origin + "/api/v1", "client-1",
                                        std::move(*tokens), 1000);
    ASSERT_TRUE(credential.has_value()) << credential.error().message();
    auto key = ProfileKey::create(issuer, "default").value();
    auto session = Session::sign_in(store, key, std::move(*credential));
    ASSERT_TRUE(session.has_value());
    const Credential stored = store->load(key).value().value();
    EXPECT_TRUE(stored.access_token().expose().starts_with(marker));
    EXPECT_TRUE(stored.refresh_token()->expose().starts_with(marker));
    EXPECT_EQ(watch.hits(), 0u);
  }
  EXPECT_EQ(service.requests().back().body, "grant_type=authorization_code&code_verifier=" + secret("-verifier"));
}

}  // namespace
}  // namespace quenlor
