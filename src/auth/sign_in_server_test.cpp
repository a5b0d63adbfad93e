/*
 * Tests discovery and form posts against a scripted `FakeService`, with one runtime per fixture.
 * The fixture's `discover` lets a test shorten the time-out, and `discovered` scripts a valid
 * metadata reply before discovering. `post` turns a path into the fake service's URL and runs
 * `post_form` to completion. Several replies scripted for one method and path are answered in
 * order. Each test then checks the requests the service recorded: method, target, headers, body
 * and connection.
 */
#include "auth/sign_in_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "auth/device.h"
#include "auth/registration.h"
#include "auth/token_response.h"
#include "fake_service.h"
#include "silent_port.h"

namespace quenlor {
namespace {

using namespace std::chrono_literals;
using test::FakeService;
using test::Fault;
using test::Reply;
using test::SilentPort;

constexpr std::string_view well_known = "/.well-known/oauth-authorization-server";

// Builds the `AuthError::Unexpected` that discovery's status and parse failures are compared
// against.
AuthError unexpected(std::string text) { return AuthError(AuthError::Unexpected{std::move(text)}); }

class SignInServerTest : public ::testing::Test {
protected:
  // The issuer is the fake service's own origin, so the metadata from `document` matches it.
  Issuer issuer() const { return *Issuer::parse(service.url()); }

  // A metadata document of the fake service, with `more` members after the required ones.
  std::string document(std::string_view more = "") const {
    // All three required members point at the service's origin, and `more` goes in after a comma
    // inside the same object. For example, more = "\"x\":1" ends the body with
    // ".../token\",\"x\":1}".
    const std::string origin = service.url();
    std::string body = R"({"issuer":")" + origin + R"(","authorization_endpoint":")" + origin +
                       R"(/authorize","token_endpoint":")" + origin + R"(/token")";
    if (!more.empty()) body += "," + std::string(more);
    return body + "}";
  }

  // The default of 30 s equals `sign_in_client_options`; the stall cases pass 300 ms so the
  // request fails quickly.
  std::expected<SignInServer, AuthError> discover(
      std::chrono::milliseconds timeout = std::chrono::milliseconds(30s)) {
    platform::HttpClientOptions options = login::sign_in_client_options();
    options.timeout = timeout;
    return runtime->run(login::discover(*runtime, issuer(), options));
  }

  SignInServer discovered() {
    service.script("GET", std::string(well_known), Reply::json(200, document()));
    return discover().value();
  }

  std::expected<FormAnswer, AuthError> post(const SignInServer& server, std::string_view path,
                                            std::string_view form) {
    // The URL is held in a local because `post_form` keeps a string_view of it; `runtime->run`
    // finishes the task before this returns.
    const std::string url = service.url(path);
    return runtime->run(login::post_form(server, url, form));
  }

  std::unique_ptr<platform::Runtime> runtime = std::move(platform::Runtime::create().value());
  FakeService service;
};

TEST_F(SignInServerTest, DiscoversTheMetadataAtTheWellKnownAddress) {
  // A null `registration_endpoint` and an unknown nested member must not fail parsing; the null
  // endpoint reads as absent.
  service.script("GET", std::string(well_known),
                 Reply::json(200, document(R"("registration_endpoint":null,"x":{"y":[1]})")));
  const auto server = discover();
  ASSERT_TRUE(server) << server.error().message();
  EXPECT_EQ(server->metadata.issuer, issuer());
  EXPECT_EQ(server->metadata.token_endpoint, service.url("/token"));
  EXPECT_FALSE(server->metadata.registration_endpoint);

  // Exactly one request is made; it carries no authorization header and an empty body.
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, well_known);
  EXPECT_EQ(requests[0].header("accept"), "application/json");
  EXPECT_EQ(requests[0].header("user-agent"), "quenlor/0.1.0");
  EXPECT_EQ(requests[0].header("authorization"), std::nullopt);
  EXPECT_EQ(requests[0].body, "");
}

TEST_F(SignInServerTest, DefaultClientSettings) {
  const auto options = login::sign_in_client_options();
  EXPECT_EQ(options.user_agent, "quenlor/0.1.0");
  EXPECT_EQ(options.timeout, 30s);
}

TEST_F(SignInServerTest, AcceptsOnlyStatus200) {
  // The redirect statuses point at /elsewhere, which would answer 200 with a valid document, and
  // the 204 reply has an empty body. Each status must still fail with its own number in the
  // message.
  for (int status : {201, 204, 301, 302, 404, 500}) {
    Reply reply = status == 301 || status == 302 ? Reply::redirect(status, service.url("/elsewhere"))
                                                 : Reply::json(status, status == 204 ? "" : document());
    service.script("GET", std::string(well_known), reply);
    service.script("GET", "/elsewhere", Reply::json(200, document()));
    const auto server = discover();
    ASSERT_FALSE(server) << status;
    EXPECT_EQ(server.error(), unexpected("the sign-in metadata answered HTTP " + std::to_string(status)));
  }
  // No recorded request reached /elsewhere, so no redirect was followed.
  for (const auto& request : service.requests()) EXPECT_NE(request.path(), "/elsewhere");
}

TEST_F(SignInServerTest, ChecksTheBodyAgainstTheIssuerAskedFor) {
  const std::string origin = service.url();
  // `other` supplies an origin different from the fake service's, for the "another issuer" case.
  SilentPort other(false);
  struct Case {
    std::string body;
    std::optional<AuthError> error;  // none: accepted
  };
  // An empty body, null, HTML and a document with a second issuer member are all unreadable. An
  // issuer differing only in upper-case scheme and a trailing slash is accepted. A plain-http
  // revocation endpoint is turned down as unsafe. An array of the values in order is accepted too.
  const Case cases[] = {
      {"", unexpected("the sign-in metadata isn't readable")},
      {"null", unexpected("the sign-in metadata isn't readable")},
      {"<html>hello</html>", unexpected("the sign-in metadata isn't readable")},
      {document(R"("issuer":"x")"), unexpected("the sign-in metadata isn't readable")},
      {R"({"issuer":")" + other.origin() +
           R"(","authorization_endpoint":"https://h/a","token_endpoint":"https://h/t"})",
       unexpected("the sign-in metadata names another issuer (" + other.origin() + ")")},
      {R"({"issuer":"HTTP://127.0.0.1:)" + std::to_string(service.port()) +
           R"(/","authorization_endpoint":"https://h/a","token_endpoint":"https://h/t"})",
       std::nullopt},
      {document(R"("revocation_endpoint":"http://h/revoke")"), unexpected("unsafe endpoint http://h/revoke")},
      {R"([")" + origin + R"(","https://h/a","https://h/t",null,null,null,["authorization_code"]])", std::nullopt},
  };
  for (const auto& c : cases) {
    service.script("GET", std::string(well_known), Reply::json(200, c.body));
    const auto server = discover();
    if (c.error) {
      ASSERT_FALSE(server) << c.body;
      EXPECT_EQ(server.error(), *c.error) << c.body;
    } else {
      EXPECT_TRUE(server) << c.body << ": " << server.error().message();
    }
  }
}

TEST_F(SignInServerTest, TransportFailuresAreUnreachable) {
  // A failure counts only if it is `Unreachable` and its text is not empty, so the client's
  // description is passed through.
  const auto is_unreachable = [](const std::expected<SignInServer, AuthError>& server) {
    return !server && server.error().as<AuthError::Unreachable>() != nullptr &&
           !server.error().as<AuthError::Unreachable>()->text.empty();
  };
  service.script("GET", std::string(well_known), Reply::failing(Fault::close_before_answer));
  EXPECT_TRUE(is_unreachable(discover()));
  service.script("GET", std::string(well_known), Reply::failing(Fault::close_mid_body));
  EXPECT_TRUE(is_unreachable(discover()));
  service.script("GET", std::string(well_known), Reply::failing(Fault::stall));
  // The stalled reply is only cut off by the 300 ms time-out given here.
  EXPECT_TRUE(is_unreachable(discover(300ms)));

  SilentPort refusing(false);
  // Discovery against `refusing`'s origin, with the default options, must also come back
  // `Unreachable`.
  const auto refused =
      runtime->run(login::discover(*runtime, *Issuer::parse(refusing.origin()), login::sign_in_client_options()));
  EXPECT_TRUE(is_unreachable(refused));
}

TEST_F(SignInServerTest, PostFormSendsTheFormAndReturnsAnyAnswer) {
  const SignInServer server = discovered();
  // The two replies are queued for the same path and are answered in order: first the 302, then
  // the 500.
  service.script("POST", "/token", Reply::redirect(302, service.url("/elsewhere")));
  service.script("POST", "/token", Reply::text(500, "<html>oops</html>"));

  // The percent-encoded slash must reach the server exactly as given, because `post_form` sends
  // the form unchanged.
  auto moved = post(server, "/token", "grant_type=authorization_code&code=a%2Fb");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->status, 302);
  auto failed = post(server, "/token", "x=1");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  EXPECT_EQ(failed->body.expose(), "<html>oops</html>");

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 3u);  // discovery and two posts; the redirect was not followed
  const auto& first = requests[1];
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.target, "/token");
  EXPECT_EQ(first.body, "grant_type=authorization_code&code=a%2Fb");
  EXPECT_EQ(first.header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(first.header("accept"), "application/json");
  EXPECT_EQ(first.header("user-agent"), "quenlor/0.1.0");
  // The content type stands before the accept header.
  std::vector<std::string> names;
  for (const auto& [name, value] : first.headers) names.push_back(name);
  const auto content_type = std::find(names.begin(), names.end(), "content-type");
  const auto accept = std::find(names.begin(), names.end(), "accept");
  EXPECT_LT(content_type - names.begin(), accept - names.begin());
  // Each post goes out on a connection of its own.
  EXPECT_NE(requests[1].connection, requests[2].connection);
}

TEST_F(SignInServerTest, PostFormFailuresAreUnreachable) {
  platform::HttpClientOptions options = login::sign_in_client_options();
  // A server of its own, with a 300 ms time-out, so the stalled post fails quickly; `discovered()`
  // would use 30 s.
  options.timeout = 300ms;
  service.script("GET", std::string(well_known), Reply::json(200, document()));
  const SignInServer server = runtime->run(login::discover(*runtime, issuer(), options)).value();

  service.script("POST", "/token", Reply::failing(Fault::stall));
  service.script("POST", "/token", Reply::failing(Fault::close_before_answer));
  // Each pass consumes one scripted failure in turn: the stall, then the close before the answer.
  for (int i = 0; i < 2; ++i) {
    const auto answer = post(server, "/token", "x=1");
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().as<AuthError::Unreachable>(), nullptr) << answer.error().message();
  }
  // A URL that cannot be used is reported as `Unreachable` too, not as a separate kind of error.
  const auto bad_url = post(server, "not a url", "x=1");
  ASSERT_FALSE(bad_url);
  EXPECT_NE(bad_url.error().as<AuthError::Unreachable>(), nullptr);
}

// The readers of this library over answers of a scripted server, as the sign-in commands use
// them.
TEST_F(SignInServerTest, ReadersOverScriptedAnswers) {
  const SignInServer server = discovered();
  const std::string origin = service.url();

  // Queued in order: the first post to /token is refused, the second granted.
  service.script("POST", "/token", Reply::json(400, R"({"error":"invalid_grant"})"));
  service.script("POST", "/token", Reply::json(200, R"({"access_token":"at","token_type":"Bearer",
      "expires_in":3600,"refresh_token":"rt","scope":"a b"})"));
  auto refused = post(server, "/token", "code=c");
  // A 400 answer with invalid_grant reads as a refused sign-in that must be started again.
  EXPECT_EQ(login::token_answer(refused->status, refused->body.expose()).error(),
            unexpected("the sign-in was refused (invalid_grant); start it again"));
  auto granted = post(server, "/token", "code=c");
  auto answer = login::token_answer(granted->status, granted->body.expose());
  ASSERT_TRUE(answer) << answer.error().message();
  // The credential is issued at time 100, so an `expires_in` of 3600 gives `expires_at` 3700.
  auto credential = login::credential(CredentialKind::person, server.metadata, origin + "/api/v1", "cli",
                                      std::move(*answer), 100);
  ASSERT_TRUE(credential) << credential.error().message();
  EXPECT_EQ(credential->expires_at(), 3700u);
  EXPECT_EQ(credential->token_endpoint(), origin + "/token");

  // The device answer has no interval member, and parsing supplies 5.
  service.script("POST", "/device",
                 Reply::json(200, R"({"device_code":"dc","user_code":"WXYZ","verification_uri":")" + origin +
                                      R"(/device","expires_in":900})"));
  auto device_answer = post(server, "/device", "client_id=cli&scope=");
  const auto device = DeviceAuthorization::parse(device_answer->body.expose(), server.metadata.issuer);
  ASSERT_TRUE(device) << device.error().message();
  EXPECT_EQ(device->interval, 5u);

  service.script("POST", "/token", Reply::json(400, R"({"error":"authorization_pending"})"));
  service.script("POST", "/token", Reply::json(429, R"({"error":"slow_down"})"));
  service.script("POST", "/token", Reply::json(400, R"({"error":"expired_token"})"));
  std::vector<DevicePoll::Kind> kinds;
  // The loop posts twice, using the first two scripted answers: 400 authorization_pending reads as
  // pending, and 429 slow_down as slow_down. The third post, expired_token, is an error of its
  // own.
  for (int i = 0; i < 2; ++i) {
    auto poll_answer = post(server, "/token", "device_code=dc");
    kinds.push_back(login::device_poll(poll_answer->status, poll_answer->body.expose())->kind);
  }
  EXPECT_EQ(kinds, (std::vector{DevicePoll::Kind::pending, DevicePoll::Kind::slow_down}));
  auto expired = post(server, "/token", "device_code=dc");
  EXPECT_EQ(login::device_poll(expired->status, expired->body.expose()).error(), AuthError(AuthError::TimedOut{}));

  service.script("POST", "/register", Reply::json(201, R"({"client_id":"agent-1","client_secret":"s"})"));
  // Registration goes straight through `server.http` with a JSON body instead of `post_form`; its
  // 201 answer still yields the client id.
  platform::HttpRequest registration("POST", origin + "/register");
  registration.header("content-type", "application/json").header("accept", "application/json");
  registration.body = login::registration_body("quenlor on test");
  const auto registered = runtime->run(server.http.send(std::move(registration)));
  ASSERT_TRUE(registered);
  EXPECT_EQ(login::registered_client(registered->status, registered->body), "agent-1");
}

}  // namespace
}  // namespace quenlor
