// The browser, paste and device-code flows against a fake sign-in server, with a fake browser on
// a thread of its own that reads the authorization_required event from standard error.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "auth/auth_failure.h"
#include "auth/form.h"
#include "command_inputs.h"
#include "loopback_browser.h"
#include "standard_streams.h"
#include "timed_sleeper.h"
#include "cli/auth/browser_sign_in.h"
#include "cli/auth/device_sign_in.h"
#include "cli/auth/loopback.h"
#include "expected_failure.h"
#include "fake_service.h"
#include "json/parse.h"
#include "manual_clock.h"
#include "output/text.h"

namespace quenlor::cli::auth {
namespace {

using test::env_of;
using test::Redirect;
using test::split;

using namespace std::chrono_literals;
using test::FakeService;
using test::param;
using test::Reply;

// The metadata path that server() scripts on the fake service, so every context() call costs one
// GET of it before the flow sends anything.
constexpr std::string_view well_known = "/.well-known/oauth-authorization-server";
// A successful token answer; the tests expect "at-1" from it as the access token the flow returns.
constexpr std::string_view token_ok =
    R"({"access_token":"at-1","token_type":"Bearer","expires_in":3600,"refresh_token":"rt-1","scope":"quenlor.api"})";

// A pipe whose ends close when dropped.
struct Pipe {
  int read = -1;
  int write = -1;
  // Both ends are opened close-on-exec, so no program the code under test starts inherits them and
  // keeps the pipe from reaching end of file.
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  // std::exchange sets the field to -1 before closing, so a second call, or the destructor after
  // an explicit close, closes nothing twice.
  void close_read() {
    if (read >= 0) ::close(std::exchange(read, -1));
  }
  void close_write() {
    if (write >= 0) ::close(std::exchange(write, -1));
  }
};

// One line from a descriptor, read a byte at a time (nothing past the line is taken).
std::string read_line(int fd) {
  // The paste test reads more from the same descriptor after the lines, so a buffered read here
  // could swallow the prompt; the loop stops at a newline, at end of file or on a failed read, and
  // returns the text without the newline.
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// A short write leaves the rest for the next round; a failed or zero-byte write gives up, so the
// helper thread never spins.
void write_text(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

class SignInFlows : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string origin = service.url();
    // The metadata is left without its closing brace so server() can append members and then close
    // the object; with more = "\"x\":1" the body ends in ",\"x\":1}".
    document = R"({"issuer":")" + origin + R"(","authorization_endpoint":")" + origin +
               R"(/oauth/authorize","token_endpoint":")" + origin + R"(/oauth/token")";
  }

  Issuer issuer() const { return *Issuer::parse(service.url()); }

  // The sign-in server of the fake service; `more` adds members to its metadata.
  SignInServer server(std::string_view more = "") {
    service.script("GET", std::string(well_known),
                   Reply::json(200, document + (more.empty() ? "" : "," + std::string(more)) + "}"));
    // Discovery runs on the runtime and value() is taken at once, so metadata that discovery
    // rejects ends the test here.
    return runtime->run(quenlor::login::discover(*runtime, issuer())).value();
  }

  SignInContext context(SignInFlow flow, std::string_view more = "") {
    // A person's sign-in carrying one device_name pair, which the flows must send as "desk 1" in
    // the address and as "desk+1" in the device form; the timers are the fixture's manual clock
    // and recording sleeper.
    return SignInContext{
        .who = CredentialKind::person,
        .resource = service.url("/api/v1"),
        .server = server(more),
        .scope = "quenlor.api",
        .client_id = "quenlor-cli",
        .extra_pairs = {{"device_name", "desk 1"}},
        .flow = flow,
        .timers = {&clock, &sleeper},
    };
  }

  Invocation invocation(std::string_view words, Format format = Format::json) {
    // The words are parsed as a real command line; EXPECT_TRUE reports a line that does not parse
    // before it is dereferenced.
    auto line = main::parse_command_line(split(words));
    EXPECT_TRUE(line);
    Output output;
    output.mode.format = format;
    return Invocation{std::move(*line), Settings{}, output.mode, output, env_of({}), *runtime};
  }

  // The token requests the fake service received, as decoded pairs.
  std::vector<std::vector<quenlor::login::QueryPair>> token_forms() const {
    std::vector<std::vector<quenlor::login::QueryPair>> forms;
    // Only requests to the token endpoint count; the body gets a leading "?" so query_params
    // decodes it as a query, turning "code=the%20code" into {"code", "the code"}.
    for (const auto& request : service.requests()) {
      if (request.path() == "/oauth/token") forms.push_back(quenlor::login::query_params("?" + request.body));
    }
    return forms;
  }

  struct LoopbackRun {
    std::expected<TokenResponse, Failure> tokens;
    std::string event_line;  // the authorization_required event
    std::string page;        // what the listener answered the browser
  };

  // The loopback flow, with a browser on a thread of its own that reads the event from standard
  // error and comes back to the listener with `answer` and the state and issuer in the query.
  LoopbackRun loopback_sign_in(std::string_view answer) {
    // The flow announces the address on standard error; the thread below plays the browser.
    Invocation run = invocation("auth login --no-browser");
    test::TimedSleeper real_time(*runtime, [](auto) { return -1ms; });
    SignInContext ctx = context(SignInFlow::loopback);
    // The loopback wait goes through this TimedSleeper instead of the recording sleeper; the clock
    // stays the manual one.
    ctx.timers.sleeper = &real_time;

    Pipe err;
    // Standard error becomes a duplicate of the write end, and the original is closed next, so the
    // redirected stream is the pipe's only writer: once restore() puts standard error back,
    // read_line sees end of file instead of blocking if no event came.
    Redirect stderr_to_pipe(STDERR_FILENO, ::dup(err.write));
    err.close_write();
    std::string event_line;
    std::string page;
    std::thread browser([&] {
      // The event is one JSON line whose verification_uri is the authorization address.
      event_line = read_line(err.read);
      const std::string address(json::parse(event_line).value().at("verification_uri").as_string());
      const std::string redirect = param(address, "redirect_uri");
      const std::string port = redirect.substr(std::string_view("http://127.0.0.1:").size(), 5);
      // state is copied from the address and iss is the fake service's origin, so only `answer`
      // differs between the tests.
      page = test::browse(static_cast<std::uint16_t>(std::stoi(port)),
                          "GET /oauth/callback?" + std::string(answer) + "&state=" + param(address, "state") +
                              "&iss=" + service.url() + " HTTP/1.1\r\n\r\n");
    });
    // The flow runs on this thread while the browser thread waits for its event.
    auto tokens = runtime->run(browser_sign_in(run, ctx));
    // Standard error is restored before the join, so a browser thread still reading is released by
    // end of file rather than left blocked.
    stderr_to_pipe.restore();
    browser.join();
    return {std::move(tokens), std::move(event_line), std::move(page)};
  }

  // Declared first, so it is built before the members below.
  std::unique_ptr<platform::Runtime> runtime = std::move(platform::Runtime::create().value());
  FakeService service;
  std::string document;
  test::ManualClock clock;
  // Built on clock, which is declared and constructed before it; the tests read the waits the
  // flows asked for from sleeper.waits.
  test::RecordingSleeper sleeper{clock};
};

TEST_F(SignInFlows, LoopbackWithAFakeBrowserExchangesTheCode) {
  service.script("POST", "/oauth/token", Reply::json(200, std::string(token_ok)));
  // The code is percent-encoded in the callback and must reach the token form decoded, as checked
  // below.
  const LoopbackRun ran = loopback_sign_in("code=the%20code");

  ASSERT_TRUE(ran.tokens) << ran.tokens.error().message;
  EXPECT_EQ(ran.tokens->access_token.expose(), "at-1");
  // The listener answers the browser with the success page.
  EXPECT_EQ(ran.page, loopback_answer(true));

  const auto event = json::parse(ran.event_line).value();
  const std::string address(event.at("verification_uri").as_string());
  // The event must hold exactly these three members, with mode "loopback".
  EXPECT_EQ(text::compact(event),
            R"({"event":"authorization_required","verification_uri":")" + address + R"(","mode":"loopback"})");
  // The listener's port varies between runs, so only the prefix up to the port is compared.
  EXPECT_TRUE(address.starts_with(service.url(
      "/oauth/authorize?response_type=code&client_id=quenlor-cli&redirect_uri=http%3A%2F%2F127.0.0.1%3A")));
  EXPECT_EQ(param(address, "device_name"), "desk 1");
  EXPECT_EQ(param(address, "scope"), "quenlor.api");

  const auto forms = token_forms();
  ASSERT_EQ(forms.size(), 1u);
  // Six pairs, of which positions 0, 2, 3 and 5 are checked: grant type, decoded code, redirect
  // address and resource.
  ASSERT_EQ(forms[0].size(), 6u);
  EXPECT_EQ(forms[0][0], (quenlor::login::QueryPair{"grant_type", "authorization_code"}));
  EXPECT_EQ(forms[0][2], (quenlor::login::QueryPair{"code", "the code"}));
  // The exchange repeats exactly the redirect_uri sent in the authorization address.
  EXPECT_EQ(forms[0][3].second, param(address, "redirect_uri"));
  EXPECT_EQ(forms[0][5], (quenlor::login::QueryPair{"resource", service.url("/api/v1")}));
}

TEST_F(SignInFlows, ACallbackThatCarriesARefusalGetsThePageAndFailsTheSignIn) {
  // No token reply is scripted: the refusal must fail the sign-in before any exchange, as the
  // empty token_forms() below confirms.
  const LoopbackRun ran = loopback_sign_in("error=access_denied");

  EXPECT_EQ(ran.page, loopback_answer(true)) << "the page goes out before the answer is read";
  ASSERT_FALSE(ran.tokens);
  // error=access_denied in the callback becomes the Denied failure.
  EXPECT_EQ(ran.tokens.error(), to_failure(AuthError(AuthError::Denied{})));
  EXPECT_TRUE(token_forms().empty());
}

TEST_F(SignInFlows, ThePasteFlowReadsTheAddressTheBrowserEndedOn) {
  service.script("POST", "/oauth/token", Reply::json(200, std::string(token_ok)));
  // Format::table selects the text for people, which the helper thread below takes apart line by
  // line.
  Invocation run = invocation("auth login --paste", Format::table);

  // err carries what the flow shows, and in carries the pasted line; this thread's copies of the
  // redirected ends are closed right after, so each redirected descriptor is the only one.
  Pipe err, in;
  Redirect stderr_to_pipe(STDERR_FILENO, ::dup(err.write));
  Redirect stdin_from_pipe(STDIN_FILENO, ::dup(in.read));
  err.close_write();
  in.close_read();
  std::string shown;
  std::thread person([&] {
    // The text for people, whose third line is the address, then an empty line; then the prompt.
    std::string address;
    // Four lines: the heading, a blank line, the address indented by two blanks, a blank line; at
    // i == 2, substr(2) drops the indent.
    for (int i = 0; i < 4; ++i) {
      const std::string line = read_line(err.read);
      if (i == 2) address = line.substr(2);
      shown += line + "\n";
    }
    // The pasted line has leading blanks, a host other than the sign-in server and a trailing tab,
    // blank and CR; the flow must still take code c2, as the form check below requires.
    write_text(in.write, "  http://elsewhere.example:1/x?code=c2&state=" + param(address, "state") +
                             "&iss=" + service.url() + "\t \r\n");
    // Nothing more arrives on standard input after this line.
    in.close_write();
    // The prompt ends without a newline, so a plain read takes it; the array keeps one zero byte,
    // so the text stays terminated.
    char prompt[200] = {};
    (void)::read(err.read, prompt, sizeof prompt - 1);
    shown += prompt;
  });
  auto tokens = runtime->run(browser_sign_in(run, context(SignInFlow::paste)));
  // Both streams are restored before the join, so a thread still waiting for the prompt sees end
  // of file.
  stdin_from_pipe.restore();
  stderr_to_pipe.restore();
  person.join();

  ASSERT_TRUE(tokens) << tokens.error().message;
  const auto forms = token_forms();
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0][2], (quenlor::login::QueryPair{"code", "c2"}));
  // The paste flow sends the fixed address on port 8976 as redirect_uri, not a listener's port.
  EXPECT_EQ(forms[0][3], (quenlor::login::QueryPair{"redirect_uri", "http://127.0.0.1:8976/oauth/callback"}));
  EXPECT_TRUE(
      shown.starts_with("Sign in in the browser; open this address:\n\n  " + service.url("/oauth/authorize?")))
      << shown;
  // The output ends with the prompt and one blank after it, with no newline.
  EXPECT_TRUE(shown.ends_with("\n\n" + std::string(paste_prompt) + " ")) << shown;
}

TEST_F(SignInFlows, ThePasteFlowEndsWhenStandardInputEnds) {
  Invocation run = invocation("auth login --paste");
  Pipe in;
  Redirect quiet(STDERR_FILENO);
  Redirect stdin_from_pipe(STDIN_FILENO, ::dup(in.read));
  // Both ends close at once, so standard input is already at end of file when the flow reads.
  in.close_read();
  in.close_write();
  auto tokens = runtime->run(browser_sign_in(run, context(SignInFlow::paste)));
  stdin_from_pipe.restore();
  ASSERT_FALSE(tokens);
  // An answer that never comes counts as a cancellation, with the CANCELLED code and exit kind.
  EXPECT_EQ(tokens.error(),
            test::expected_failure("CANCELLED", "Stopped: no answer.", ExitKind::cancelled, false));
}

TEST_F(SignInFlows, TheDeviceFlowPollsAtTheIntervalAndSlowsDown) {
  // Device sign-in needs both the device authorization endpoint and the device_code grant in the
  // metadata; DeviceCodeRefusals drops each in turn.
  const std::string more =
      R"("device_authorization_endpoint":")" + service.url("/oauth/device") +
      R"(","grant_types_supported":["authorization_code","urn:ietf:params:oauth:grant-type:device_code"])";
  service.script("POST", "/oauth/device",
                 Reply::json(200, R"({"device_code":"dc-secret","user_code":"WXYZ-1234","verification_uri":")" +
                                      service.url("/device") + R"(","expires_in":600,"interval":7})"));
  // The scripted token replies are used in order: pending, slow_down, pending, then success.
  service.script("POST", "/oauth/token", Reply::json(400, R"({"error":"authorization_pending"})"));
  service.script("POST", "/oauth/token", Reply::json(400, R"({"error":"slow_down"})"));
  service.script("POST", "/oauth/token", Reply::json(400, R"({"error":"authorization_pending"})"));
  service.script("POST", "/oauth/token", Reply::json(200, std::string(token_ok)));
  Invocation run = invocation("auth login --device");

  Redirect err(STDERR_FILENO);
  auto tokens = runtime->run(device_sign_in(run, context(SignInFlow::device_code, more)));
  err.restore();

  ASSERT_TRUE(tokens) << tokens.error().message;
  EXPECT_EQ(tokens->access_token.expose(), "at-1");
  // Interval 7: wait 7 s and poll (pending), wait 7 s and poll (slow_down, the interval grows by 5
  // to 12), wait 12 s and poll (pending), wait 12 s and poll (success), so four waits for four
  // polls.
  EXPECT_EQ(sleeper.waits, (std::vector<std::chrono::milliseconds>{7s, 7s, 12s, 12s}));
  // The answer carries no verification_uri_complete, so the JSON event repeats verification_uri in
  // that member.
  EXPECT_EQ(err.text(), R"({"event":"device_code","verification_uri":")" + service.url("/device") +
                            R"(","verification_uri_complete":")" + service.url("/device") +
                            R"(","user_code":"WXYZ-1234","expires_in":600})"
                            "\n");

  const auto requests = service.requests();
  // One metadata GET, one device authorization POST and four token polls.
  ASSERT_EQ(requests.size(), 6u);
  // The device form is client_id, scope, then the extra pairs form-encoded, with the blank as "+".
  EXPECT_EQ(requests[1].body, "client_id=quenlor-cli&scope=quenlor.api&device_name=desk+1");
  for (std::size_t i = 2; i < 6; ++i) {
    // Every poll sends the same body, including the device code.
    EXPECT_EQ(requests[i].body,
              "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&client_id=quenlor-cli"
              "&device_code=dc-secret");
  }
}

TEST_F(SignInFlows, TheDeviceFlowGivesUpWhenTheCodeLapses) {
  const std::string more = R"("device_authorization_endpoint":")" + service.url("/oauth/device") +
                           R"(","grant_types_supported":["urn:ietf:params:oauth:grant-type:device_code"])";
  service.script("POST", "/oauth/device",
                 Reply::json(200, R"({"device_code":"d","user_code":"U","verification_uri":")" +
                                      service.url("/device") + R"(","verification_uri_complete":")" +
                                      service.url("/device?u=U") + R"(","expires_in":30,"interval":20})"));
  // handle() answers every token request as pending, however many come, so only the code's
  // lifetime can end the loop.
  service.handle("POST", "/oauth/token",
                 [](const auto&) { return Reply::json(400, R"({"error":"authorization_pending"})"); });
  Invocation run = invocation("auth login --device", Format::table);

  Redirect err(STDERR_FILENO);
  auto tokens = runtime->run(device_sign_in(run, context(SignInFlow::device_code, more)));
  err.restore();

  ASSERT_FALSE(tokens);
  EXPECT_EQ(tokens.error().code, "AUTHENTICATION_REQUIRED");
  EXPECT_EQ(tokens.error().message, AuthError(AuthError::TimedOut{}).message());
  // Lifetime 30 s, interval 20 s: wait 20 s (20 s gone) and poll; wait 20 s (40 s gone, past 30);
  // then stop without polling, so only one token request is sent.
  EXPECT_EQ(sleeper.waits, (std::vector<std::chrono::milliseconds>{20s, 20s}));
  EXPECT_EQ(token_forms().size(), 1u) << "no request after the lifetime has passed";
  // Table mode prints the text for people, which shows the plain verification_uri and the user
  // code even though verification_uri_complete was given.
  EXPECT_EQ(err.text(), "On any device, open " + service.url("/device") +
                            "\nand enter the code U (it should match there). Waiting\u2026\n");
}

TEST_F(SignInFlows, DeviceCodeRefusals) {
  struct Case {
    std::string metadata;
    std::optional<Reply> answer;
    std::string message;
  };
  const std::string endpoint = R"("device_authorization_endpoint":")" + service.url("/oauth/device") + R"(")";
  const std::string grant = R"("grant_types_supported":["urn:ietf:params:oauth:grant-type:device_code"])";
  // The first two cases each lack one of the two metadata members, so the flow refuses before any
  // device request; the rest reach the device endpoint and fail on its answer: an OAuth error is
  // named, a body without one or a status other than 200 gives the status, and a page on another
  // host is refused.
  const Case cases[] = {
      {endpoint, std::nullopt, "this Quenlor doesn't offer device-code sign-in yet; use --paste"},
      {grant, std::nullopt, "this Quenlor doesn't offer device-code sign-in yet; use --paste"},
      {endpoint + "," + grant, Reply::json(400, R"({"error":"invalid_scope"})"),
       "the device code request was refused (invalid_scope)"},
      {endpoint + "," + grant, Reply::text(400, ""), "the device code request was refused (HTTP 400)"},
      {endpoint + "," + grant, Reply::json(201, R"({})"), "the device code request was refused (HTTP 201)"},
      {endpoint + "," + grant,
       Reply::json(
           200,
           R"({"device_code":"d","user_code":"U","verification_uri":"https://elsewhere.example/d","expires_in":9})"),
       "the device code page isn't on the sign-in server"},
  };
  for (const auto& c : cases) {
    // Counted from here because the service keeps the requests of earlier cases.
    const std::size_t before = service.requests().size();
    if (c.answer) service.script("POST", "/oauth/device", *c.answer);
    Invocation run = invocation("auth login --device");
    auto tokens = runtime->run(device_sign_in(run, context(SignInFlow::device_code, c.metadata)));
    ASSERT_FALSE(tokens);
    EXPECT_EQ(tokens.error(), to_failure(AuthError(AuthError::Unexpected{c.message}))) << c.message;
    // One request for the metadata, plus the device request when that case makes one.
    EXPECT_EQ(service.requests().size() - before, c.answer ? 2u : 1u) << "metadata, then the request";
  }
}

TEST_F(SignInFlows, ARefusedDeviceSignInAndAnUnreachableTokenEndpoint) {
  const std::string more = R"("device_authorization_endpoint":")" + service.url("/oauth/device") +
                           R"(","grant_types_supported":["urn:ietf:params:oauth:grant-type:device_code"])";
  // The answer names no interval, so the flow's first wait is 5 s.
  const auto device = Reply::json(200, R"({"device_code":"d","user_code":"U","verification_uri":")" +
                                           service.url("/device") + R"(","expires_in":60})");
  service.script("POST", "/oauth/device", device);
  // access_denied on the first poll ends the sign-in as Denied.
  service.script("POST", "/oauth/token", Reply::json(400, R"({"error":"access_denied"})"));
  Invocation run = invocation("auth login --device");
  Redirect quiet(STDERR_FILENO);
  auto denied = runtime->run(device_sign_in(run, context(SignInFlow::device_code, more)));
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error(), to_failure(AuthError(AuthError::Denied{})));
  EXPECT_EQ(sleeper.waits.front(), 5s) << "the interval is 5 s when the answer names none";

  service.script("POST", "/oauth/device", device);
  // The invocation is reused; the connection closes before any answer, which must give
  // NETWORK_UNAVAILABLE with the unavailable exit kind rather than a sign-in failure.
  service.script("POST", "/oauth/token", Reply::failing(test::Fault::close_before_answer));
  auto unreachable = runtime->run(device_sign_in(run, context(SignInFlow::device_code, more)));
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().code, "NETWORK_UNAVAILABLE");
  EXPECT_EQ(unreachable.error().kind, ExitKind::unavailable);
}

}  // namespace
}  // namespace quenlor::cli::auth
