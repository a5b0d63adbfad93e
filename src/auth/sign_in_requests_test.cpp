// The requests of a sign-in against a fake sign-in server.

#include "auth/sign_in_requests.h"

#include <gtest/gtest.h>

#include "fake_service.h"

namespace quenlor::login {
namespace {

using test::FakeService;
using test::Reply;

constexpr std::string_view well_known = "/.well-known/oauth-authorization-server";

class SignInRequests : public ::testing::Test {
protected:
  Issuer issuer() const { return *Issuer::parse(service.url()); }

  // The sign-in server of the fake service.
  SignInServer server() {
    const std::string origin = service.url();
    // The scripted metadata names only authorization and token endpoints, so registration, device
    // code and revocation are unavailable on this server.
    service.script("GET", std::string(well_known),
                   Reply::json(200, R"({"issuer":")" + origin + R"(","authorization_endpoint":")" + origin +
                                        R"(/oauth/authorize","token_endpoint":")" + origin + R"(/oauth/token"})"));
    // Runs discovery to completion; value() fails the test setup if discovery errs.
    return runtime->run(discover(*runtime, issuer())).value();
  }

  // Declared before the service, so the runtime is built first and destroyed last.
  std::unique_ptr<platform::Runtime> runtime = std::move(platform::Runtime::create().value());
  FakeService service;
};

TEST_F(SignInRequests, ExchangingACodeThatIsRefused) {
  const SignInServer signin = server();
  const Authorization authorization =
      Authorization::create(signin.metadata, "quenlor-cli", "http://127.0.0.1:1/oauth/callback", "", "r").value();
  // Scripted after discovery, so only the token request meets this refusal.
  service.script("POST", "/oauth/token", Reply::json(400, R"({"error":"invalid_grant"})"));
  auto refused = runtime->run(login::exchange_code(signin, authorization, "c"));
  ASSERT_FALSE(refused);
  // The invalid_grant from the body appears in the message, showing the error field is read rather
  // than the bare status.
  EXPECT_EQ(refused.error(),
            AuthError(AuthError::Unexpected{"the sign-in was refused (invalid_grant); start it again"}));
}

}  // namespace
}  // namespace quenlor::login
