// `auth login` in the process against a fake sign-in server: who signs in and where, the token
// from standard input, agent client registration, the choice of flow, and a whole paste sign-in.

#include "auth/auth_failure.h"
#include "cli/auth/login.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "auth/form.h"
#include "auth/store.h"
#include "command_inputs.h"
#include "loopback_browser.h"
#include "standard_streams.h"
#include "temporary_folder.h"
#include "timed_sleeper.h"
#include "cli/auth/loopback.h"
#include "expected_failure.h"
#include "heard_interrupt.h"
#include "fake_service.h"
#include "json/parse.h"
#include "manual_clock.h"
#include "output/text.h"

namespace quenlor::cli::auth {
namespace {

using test::env_of;
using test::parse;
using test::Redirect;
using test::split;
using test::TemporaryFolder;
using test::TextInput;
using test::Vars;

using namespace std::chrono_literals;
using test::param;
using test::Reply;

// The path the fake service serves the sign-in server's metadata on; serve_metadata handles GET
// here, and RegistrationFailures scripts a reply for it.
constexpr std::string_view well_known = "/.well-known/oauth-authorization-server";
// Listed in grant_types_supported together with a device_authorization_endpoint, so that the
// metadata offers the device code flow.
constexpr std::string_view device_grant = "urn:ietf:params:oauth:grant-type:device_code";

// What one run of the command left behind: its result, plus everything it wrote to standard output
// and standard error, captured as text.
struct Ran {
  CommandResult result;
  std::string out;
  std::string err;
};

// Each test gets a fresh fake sign-in server, a manual clock, a recording sleeper and a temporary
// folder that serves as the settings folder; login() builds an Invocation from those and runs
// login_with with the standard streams redirected.
class Login : public ::testing::Test {
protected:
  // Metadata of the fake service with `more` members.
  void serve_metadata(std::string_view more = "") {
    // The metadata is built by concatenation, with the issuer being the service's own origin.
    // `more` is spliced in after a comma and before the closing brace, so it must be bare members
    // with no leading comma, for example "registration_endpoint":"…".
    const std::string origin = service.url();
    std::string doc = R"({"issuer":")" + origin + R"(","authorization_endpoint":")" + origin +
                      R"(/oauth/authorize","token_endpoint":")" + origin + R"(/oauth/token")";
    if (!more.empty()) doc += "," + std::string(more);
    service.handle("GET", std::string(well_known), [doc](const auto&) { return Reply::json(200, doc + "}"); });
  }

  // Runs `auth login` with these words after it, the host being the fake service.
  Ran login(std::string_view words, std::string_view input = "", Vars vars = {}, Format format = Format::json,
            std::optional<std::string> agent = std::nullopt) {
    // The words always follow `--host <fake service>`, so every sign-in targets the fake server.
    auto line = main::parse_command_line(split("auth login --host " + service.url() + " " + std::string(words)));
    EXPECT_TRUE(line) << words;
    Mode mode;
    mode.format = format;
    mode.agent = agent;
    Output output;
    output.mode = mode;
    // The command's start-up view of config.json is read_at_start when a test sets it, else what
    // the file holds now; this lets a test make the two differ.
    Settings settings{dir_, read_at_start ? *read_at_start : config()};
    Invocation run{std::move(*line), std::move(settings), mode, output, env_of(std::move(vars)), *runtime};

    // The input text becomes standard input through a duplicate of the TextInput's descriptor.
    TextInput in(input);
    Redirect stdin_from(STDIN_FILENO, ::dup(in.fd()));
    Redirect out(STDOUT_FILENO);
    Redirect err(STDERR_FILENO);
    // Only when `listening` is set does the run race SIGINT. In both paths the manual clock and
    // the currently chosen sleeper are passed in, and the captured text is read after the run
    // ends.
    Ran ran{listening ? raced(run) : runtime->run(login_with(run, timers())), "", ""};
    ran.out = out.text();
    ran.err = err.text();
    return ran;
  }

  // Reads `sleeper` at each call, so a test that points it at another sleeper changes the waits of
  // every later run.
  SignInTimers timers() { return {&clock, sleeper}; }

  // The sign-in raced against the interrupt, as the program runs it: SIGINT is heard.
  CommandResult raced(Invocation& run) {
    // Index 0 of the race's outcome means the interrupt finished first, which is mapped to
    // Failure::stopped(); otherwise the login's own result is returned.
    auto outcome = runtime->run(platform::race(runtime->interrupted(), login_with(run, timers())));
    if (outcome.index() == 0) return std::unexpected(Failure::stopped());
    return std::move(std::get<1>(outcome));
  }

  // config.json as the last run left it; an empty object when there is none.
  boost::json::object config() const {
    // With no file the result is an empty object; otherwise the whole text is parsed and must be a
    // JSON object.
    std::ifstream in(dir_ / "config.json");
    if (!in) return {};
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    return parse(text).as_object();
  }
  // Checks only whether the file exists, not what it holds.
  bool config_written() const { return std::filesystem::exists(dir_ / "config.json"); }

  // Loads from the file store in the settings folder, under the key of the fake service's issuer
  // and this profile; the result is empty when nothing is stored there.
  std::optional<Credential> stored(std::string_view profile) const {
    const auto key = ProfileKey::create(Issuer::parse(service.url()).value(), profile).value();
    return store::open(StoreKind::file, dir_).value()->load(key).value();
  }

  // Keeps the recorded requests whose path matches, in the order the service recorded them.
  std::vector<test::RecordedRequest> requests_to(std::string_view path) const {
    std::vector<test::RecordedRequest> found;
    for (const auto& r : service.requests()) {
      if (r.path() == path) found.push_back(r);
    }
    return found;
  }

  // Stores a sign-in of a person with this access token under the profile "default", and records
  // it in config.json as a file store's.
  void sign_in_before(std::string_view token) {
    // The stored credential is a person's, with resource /api/v1. config.json is overwritten to
    // record it, so every call replaces whatever a previous case left behind.
    const Issuer issuer = Issuer::parse(service.url()).value();
    const auto key = ProfileKey::create(issuer, "default").value();
    auto credential =
        Credential::create(CredentialKind::person, issuer, service.url("/api/v1"), SecretText(token)).value();
    ASSERT_TRUE(store::open(StoreKind::file, dir_).value()->save(key, credential));
    std::ofstream(dir_ / "config.json") << recorded_profile();
  }
  std::string recorded_profile() const {
    // The same record the command itself writes for a file-store person sign-in, keyed "<service
    // url>#default".
    return R"({"profiles":{")" + service.url() + R"(#default":{"store":"file","kind":"person"}}})";
  }
  // "(none)" stands for no stored credential, so that cases can compare plain strings.
  std::string stored_token() const {
    const auto credential = stored("default");
    return credential ? std::string(credential->access_token().expose()) : "(none)";
  }

  std::unique_ptr<platform::Runtime> runtime = std::move(platform::Runtime::create().value());
  // What the command read of config.json at start-up; by default what the file holds.
  std::optional<boost::json::object> read_at_start;
  // Whether a sign-in hears SIGINT (see `raced`).
  bool listening = false;
  // The sleeper records on the manual clock; `sleeper` points at it unless a test swaps it.
  test::FakeService service;
  test::ManualClock clock;
  test::RecordingSleeper recording{clock};
  platform::Sleeper* sleeper = &recording;
  TemporaryFolder folder_;
  // Refers to folder_'s path; folder_ is declared just above, so it is built first.
  const std::filesystem::path& dir_ = folder_.path();
};

// Every case must fail as INVALID_INPUT with a usage exit and print nothing. An empty message
// means only the code and kind are checked. After all cases, no request has reached the server and
// config.json was never written.
TEST_F(Login, RefusalsBeforeAnythingIsSent) {
  struct Case {
    std::string_view words;
    Vars vars;
    std::string message;
  };
  const Case cases[] = {
      {"--agent --person", {}, "Choose --agent or --person, not both."},
      {"--agent --device --with-token",
       {},
       "Device codes are for people (ADR 0080). Sign an agent in with the browser, or --paste over SSH."},
      {"--person --profile agent --with-token",
       {},
       "The profile `agent` is kept for an agent's own sign-in. Sign yourself in under another profile."},
      {"--profile agent --with-token",
       {},
       "The profile `agent` is kept for an agent's own sign-in. Sign yourself in under another profile."},
      {"--store= --with-token", {}, "Invalid credential store: \"\"; use keyring, file or ephemeral"},
      {"--with-token --profile Work", {}, ""},
  };
  for (const auto& c : cases) {
    // A token is always supplied, so a refusal can't come from missing input.
    const Ran ran = login(c.words, "tok", c.vars);
    ASSERT_FALSE(ran.result) << c.words;
    EXPECT_EQ(ran.result.error().code, "INVALID_INPUT") << c.words;
    EXPECT_EQ(ran.result.error().kind, ExitKind::usage);
    if (!c.message.empty()) {
      EXPECT_EQ(ran.result.error().message, c.message) << c.words;
    }
    EXPECT_EQ(ran.out, "");
  }
  EXPECT_TRUE(service.requests().empty());
  EXPECT_FALSE(config_written());
}

TEST_F(Login, ATokenFromStandardInputIsStoredAsGiven) {
  // The clock moves before the command starts and not during it, so elapsed_ms is 0: it counts
  // only the command's own time.
  clock.advance(1500ms);
  // The surrounding spaces and the newline are trimmed, so "tok-abc" is stored; a token from input
  // has an empty scope and a null expires_at.
  Ran ran = login("--with-token --store file", "  tok-abc\n");
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  EXPECT_EQ(
      ran.out,
      R"({"status":"signed_in","issuer":")" + service.url() +
          R"(","profile":"default","kind":"person","store":"file","scope":"","expires_at":null,"elapsed_ms":0})"
          "\n");
  auto credential = stored("default");
  ASSERT_TRUE(credential);
  EXPECT_EQ(credential->access_token().expose(), "tok-abc");
  EXPECT_EQ(credential->resource(), service.url("/api/v1"));
  EXPECT_EQ(credential->kind(), CredentialKind::person);
  EXPECT_TRUE(service.requests().empty()) << "nothing reaches the network";
  // Besides the profile's store and kind, the host is recorded as the fake service.
  EXPECT_EQ(text::compact(config()), R"({"profiles":{")" + service.url() +
                                         R"(#default":{"store":"file","kind":"person"}},"host":")" +
                                         service.url() + R"("})");

  // An agent inside a detected agent, without --agent: the profile "agent" and the MCP road.
  ran = login("--with-token", "tok-agent", {{"QUENLOR_STORE", "file"}}, Format::table, "claude-code");
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  EXPECT_EQ(ran.out, "Signed in an agent to " + service.url() +
                         " (profile agent). Kept in a file only you can read, in " + dir_.string() +
                         ".\nThe agent acts under its own access: Quenlor's rules and approvals apply to it.\n");
  credential = stored("agent");
  ASSERT_TRUE(credential);
  EXPECT_EQ(credential->resource(), service.url("/api/mcp"));
  EXPECT_EQ(credential->kind(), CredentialKind::agent);
}

// The interrupt came while the command held its thread before the new sign-in was stored: the
// command ends as stopped, and the sign-in stored before it is still there, unreplaced.
TEST_F(Login, AnInterruptHeardBeforeTheSignInIsStoredStoresNothing) {
  sign_in_before("old");
  // The device endpoint and the token endpoint both answer at once with a usable token "new", so
  // only the interrupt can explain why "old" is still stored.
  serve_metadata(R"("device_authorization_endpoint":")" + service.url("/oauth/device") +
                 R"(","grant_types_supported":[")" + std::string(device_grant) + R"("])");
  service.script("POST", "/oauth/device",
                 Reply::json(200, R"({"device_code":"d","user_code":"U","verification_uri":")" +
                                      service.url("/device") + R"(","expires_in":600,"interval":1})"));
  service.script("POST", "/oauth/token",
                 Reply::json(200, R"({"access_token":"new","token_type":"Bearer","expires_in":3600})"));
  test::hear_interrupt(*runtime);
  const Ran ran = login("--device --store file");
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().code, "CANCELLED");
  EXPECT_EQ(stored_token(), "old");
}

// Whether a sign-in whose profile could not be recorded is taken back out of the store is decided
// by what config.json holds when the save reads it under its lock, not by what the command read at
// start-up: a sign-in that the file records stays; one that it does not record is taken back; and
// where the file can't be read at all, nothing is taken back.
TEST_F(Login, WhatConfigJsonHoldsDecidesWhetherAnUnrecordedSignInIsTakenBack) {
  // recorded_on_disk is whether config.json records the profile when the save reads it;
  // recorded_at_start sets read_at_start; unreadable turns config.json into a link whose read
  // fails.
  struct Case {
    std::string name;
    bool recorded_on_disk;
    bool recorded_at_start;
    bool unreadable;
    std::string failure;  // empty: the sign-in succeeds
    std::string token_after;
  };
  const std::string folder = dir_.string();
  // The EEXIST comes from the directory placed at the save's temporary path.
  const std::string not_recorded = "Couldn't record the sign-in in " + folder + ": File exists (os error 17).";
  const Case cases[] = {
      {"recorded in the file, though its read at start-up failed", true, false, false, "", "new"},
      {"no longer recorded in the file", false, true, false,
       not_recorded + " The sign-in wasn't kept; run `quenlor auth login` again.", "(none)"},
      {"a file that can't be read", true, true, true,
       "Couldn't record the sign-in in " + folder + ": couldn't read " + folder +
           "/config.json: Input/output error (os error 5). It stays in a file in " + folder +
           ", since config.json couldn't be read to tell whether a profile uses it; run `quenlor auth login` "
           "again.",
       "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a stored "old" and a config.json that records it; the run then stores
    // "new" over it.
    sign_in_before("old");
    // Makes what the command read at start-up differ from what the save will find on disk.
    read_at_start = c.recorded_at_start ? parse(recorded_profile()).as_object() : boost::json::object();
    if (!c.recorded_on_disk) std::ofstream(dir_ / "config.json") << "{}";
    if (c.unreadable) {
      std::filesystem::remove(dir_ / "config.json");
      std::filesystem::create_symlink("/proc/self/mem", dir_ / "config.json");  // its read fails with EIO
    }
    // The save's temporary file can't be made: it writes nothing.
    const auto temporary = dir_ / ("config.json." + std::to_string(::getpid()));
    // Creating the temporary file then fails with "File exists", so recording the profile fails in
    // every case.
    std::filesystem::create_directory(temporary);

    const Ran ran = login("--with-token --store file", "new");
    // Removing these undoes the case, including the symlink, so the next case starts from a plain
    // folder.
    std::filesystem::remove(temporary);
    std::filesystem::remove(dir_ / "config.json");
    if (c.failure.empty()) {
      EXPECT_TRUE(ran.result) << ran.result.error().message;
    } else {
      ASSERT_FALSE(ran.result);
      EXPECT_EQ(ran.result.error(), test::expected_failure("CREDENTIAL_STORE_UNAVAILABLE", c.failure,
                                                           ExitKind::failure, false));
    }
    // Case 1 keeps "new" and succeeds. Case 2 removes the new sign-in, and since it replaced
    // "old", nothing remains. Case 3 keeps "new" but still fails, because the record couldn't be
    // checked.
    EXPECT_EQ(stored_token(), c.token_after);
  }
}

// A sign-in that is taken back, but whose store fails to remove it, is not called gone: the
// failure names the store and its reason; after the interrupt, which the command ends with, a
// warning does.
TEST_F(Login, ATakeBackThatFailsIsSaid) {
  const auto key = ProfileKey::create(Issuer::parse(service.url()).value(), "default").value();
  // The file the file store keeps this profile's credential in; the helper thread watches for it.
  const auto credential_file = dir_ / (store::file_stem(key) + ".json");
  const auto temporary = dir_ / ("config.json." + std::to_string(::getpid()));
  const std::string folder = dir_.string();
  // The EISDIR arises because the credential file's place holds a non-empty directory by the time
  // the command tries to remove it.
  const std::string stays = "stays in a file in " + folder + ", which couldn't remove it again (" + folder +
                            ": Is a directory (os error 21))";
  // Without the interrupt, the failure message itself says where the sign-in stays. With the
  // interrupt, the result is CANCELLED and a warning event on standard error says it instead.
  for (const bool interrupted : {false, true}) {
    SCOPED_TRACE(interrupted ? "interrupted" : "not interrupted");
    std::filesystem::create_directory(temporary);  // the record's save writes nothing
    // Another process's save holds config.json's lock until the new sign-in is stored; then that
    // file's place holds what can't be removed as a file, and the interrupt comes or the lock is
    // let go.
    const int lock = ::open((dir_ / "config.json.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // Makes the run race SIGINT, so that the signal sent below is heard.
    listening = interrupted;
    std::thread other_process([&] {
      const auto deadline = std::chrono::steady_clock::now() + 1min;
      // Polls for up to a minute for the new sign-in to be stored, which happens before the save
      // takes the lock.
      while (!std::filesystem::exists(credential_file) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
      }
      std::filesystem::remove(credential_file);
      // A directory with a child, so that removing it as a file fails.
      std::filesystem::create_directories(credential_file / "held");
      // The signal goes out before the lock is released, so the interrupt arrives while the
      // command still waits for the lock.
      if (interrupted) ::kill(::getpid(), SIGINT);
      ::close(lock);
    });
    const Ran ran = login("--with-token --store file", "new");
    other_process.join();

    ASSERT_FALSE(ran.result);
    if (interrupted) {
      EXPECT_EQ(ran.result.error().code, "CANCELLED");
      EXPECT_EQ(ran.err, R"({"event":"warning","message":"the sign-in )" + stays + "\"}\n");
    } else {
      EXPECT_EQ(ran.result.error().message, "Couldn't record the sign-in in " + folder +
                                                ": File exists (os error 17). It " + stays +
                                                "; run `quenlor auth login` again.");
    }
    // remove_all, since the credential file's place is now a directory tree.
    std::filesystem::remove_all(credential_file);
    std::filesystem::remove(temporary);
  }
}

// The escape sequences and the trailing format character in the folder name are all dropped,
// leaving "/home/q" in the text.
TEST(LoginText, TheSettingsFolderPassesTheTerminalFilter) {
  const auto person = Credential::create(CredentialKind::person, Issuer::parse("https://h").value(),
                                         "https://h/api/v1", SecretText("tok"))
                          .value();
  EXPECT_EQ(login_text(person, "default", StoreKind::file, "/home/\x1b]0;title\x07q\x1b[2J\xe2\x80\xae"),
            "Signed in you to https://h (profile default). Kept in a file only you can read, in "
            "/home/q.\n");
}

TEST_F(Login, TokensThatCantBeRead) {
  // A token with an inner space, a token of only whitespace, and a token that isn't valid UTF-8
  // are each refused as INVALID_INPUT before anything is recorded.
  Ran ran = login("--with-token --store file", "two words");
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().code, "INVALID_INPUT");
  ran = login("--with-token --store file", " \n ");
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().code, "INVALID_INPUT");
  ran = login("--with-token --store file", "caf\xe9");
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error(),
            test::expected_failure("INVALID_INPUT",
                                   "Couldn't read the token from stdin: stream did not contain valid UTF-8",
                                   ExitKind::usage, false));
  EXPECT_FALSE(config_written());
}

TEST_F(Login, AnEphemeralSignInIsNeverRecorded) {
  // --agent=false alongside --person is accepted. An ephemeral sign-in succeeds but writes no
  // config.json, neither profile nor host.
  const Ran ran = login("--agent=false --person --with-token --store ephemeral", "tok", {}, Format::table);
  ASSERT_TRUE(ran.result);
  EXPECT_EQ(ran.out,
            "Signed in you to " + service.url() + " (profile default). Kept in memory only, for this command.\n");
  EXPECT_FALSE(config_written());
}

TEST_F(Login, AnAgentClientIsRegisteredOncePerServerAndRemembered) {
  serve_metadata(R"("registration_endpoint":")" + service.url("/oauth/register") + R"(")");
  // Status 201 with a client_id is the registration answer the command accepts.
  service.script("POST", "/oauth/register", Reply::json(201, R"({"client_id":"agent-client-1"})"));

  // The sign-in itself ends at the paste prompt (standard input is empty), after the
  // registration was remembered.
  Ran ran = login("--agent --paste --store file");
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().code, "CANCELLED");
  const auto registrations = requests_to("/oauth/register");
  ASSERT_EQ(registrations.size(), 1u);
  EXPECT_EQ(registrations[0].header("content-type"), "application/json");
  EXPECT_EQ(registrations[0].header("accept"), "application/json");
  // The client is public, using no token endpoint authentication, and its redirect address is the
  // loopback callback with no port.
  EXPECT_EQ(registrations[0].body,
            R"({"client_name":"Quenlor terminal","redirect_uris":["http://127.0.0.1/oauth/callback"],)"
            R"("token_endpoint_auth_method":"none","grant_types":["authorization_code","refresh_token"],)"
            R"("response_types":["code"]})");
  // The client id is remembered under the server's own url in agentClients.
  EXPECT_EQ(text::compact(config()), R"({"agentClients":{")" + service.url() + R"(":"agent-client-1"}})");

  // The first line of standard error is the authorization_required event; find returning npos
  // takes the whole text.
  const auto event = json::parse(ran.err.substr(0, ran.err.find('\n'))).value();
  const std::string address(event.at("verification_uri").as_string());
  EXPECT_EQ(param(address, "client_id"), "agent-client-1");
  EXPECT_EQ(param(address, "scope"), "quenlor.mcp offline_access");
  EXPECT_EQ(param(address, "resource"), service.url("/api/mcp"));
  // The parameter must be absent altogether, not merely empty.
  EXPECT_EQ(param(address, "device_name"), "") << "agents send no device name";
  EXPECT_EQ(address.find("device_name"), std::string::npos);

  // The second sign-in uses the remembered client.
  ran = login("--agent --paste --store file --scope=");
  const auto second = json::parse(ran.err.substr(0, ran.err.find('\n'))).value();
  const std::string again(second.at("verification_uri").as_string());
  EXPECT_EQ(param(again, "client_id"), "agent-client-1");
  EXPECT_EQ(param(again, "scope"), "") << "an empty --scope asks for an empty scope";
  EXPECT_EQ(requests_to("/oauth/register").size(), 1u);
}

TEST_F(Login, RegistrationFailures) {
  // Metadata without a registration_endpoint makes an agent sign-in fail as Unexpected before any
  // request is made.
  serve_metadata();
  Ran ran = login("--agent --paste");
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error(),
            to_failure(AuthError(AuthError::Unexpected{"this Quenlor doesn't register agent clients"})));

  service.script(
      "GET", std::string(well_known),
      Reply::json(200, R"({"issuer":")" + service.url() + R"(","authorization_endpoint":")" + service.url("/a") +
                           R"(","token_endpoint":")" + service.url("/t") + R"(","registration_endpoint":")" +
                           service.url("/oauth/register") + R"("})"));
  // A reply cut off mid-body counts as a network failure that may be retried, and nothing gets
  // remembered.
  service.script("POST", "/oauth/register", Reply::failing(test::Fault::close_mid_body));
  ran = login("--agent --paste");
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().code, "NETWORK_UNAVAILABLE");
  EXPECT_TRUE(ran.result.error().retryable);
  EXPECT_FALSE(config_written());
}

TEST_F(Login, TheFlowFollowsTheFlagsAndTheConnection) {
  const std::string device = R"("device_authorization_endpoint":")" + service.url("/oauth/device") +
                             R"(","grant_types_supported":["authorization_code",")" + std::string(device_grant) +
                             R"("])";
  struct Case {
    std::string_view words;
    Vars vars;
    bool server_offers_device;
    std::string_view flow;  // "device", or the mode of the authorization_required event
  };
  // Device wins over paste. An SSH variable picks the device code when it is offered, and paste
  // when it isn't. An empty SSH_CLIENT doesn't count as SSH. An agent gets paste even over SSH
  // with the device flow offered.
  const Case cases[] = {
      {"--device --paste", {}, true, "device"},
      {"--paste", {}, true, "paste"},
      {"", {{"SSH_TTY", "/dev/pts/1"}}, true, "device"},
      {"", {{"SSH_CONNECTION", "1 2 3 4"}}, false, "paste"},
      {"--no-browser", {{"SSH_CLIENT", ""}}, true, "loopback"},
      {"--agent", {{"SSH_CLIENT", "x"}}, true, "paste"},
  };
  // The loopback wait ends at once; the device code is refused at once.
  test::TimedSleeper quick(*runtime, [](std::chrono::milliseconds asked) {
    return asked == std::chrono::milliseconds(callback_wait_limit) ? 0ms : -1ms;
  });
  sleeper = &quick;
  // The device request always gets a 400, so a device flow ends after exactly one request; the
  // registration serves the agent case.
  service.handle("POST", "/oauth/device", [](const auto&) { return Reply::json(400, R"({"error":"nope"})"); });
  service.handle("POST", "/oauth/register", [](const auto&) { return Reply::json(201, R"({"client_id":"c"})"); });
  for (const auto& c : cases) {
    serve_metadata(c.server_offers_device
                       ? device + R"(,"registration_endpoint":")" + service.url("/oauth/register") + "\""
                       : R"("registration_endpoint":")" + service.url("/oauth/register") + "\"");
    // Requests pile up across cases, so the device check compares against the count before this
    // run.
    const std::size_t devices_before = requests_to("/oauth/device").size();
    const Ran ran = login(c.words, "", c.vars);
    // Every case fails: the loopback gets no callback, paste reads an empty input, and the device
    // code is refused.
    ASSERT_FALSE(ran.result) << c.words;
    if (c.flow == "device") {
      EXPECT_EQ(requests_to("/oauth/device").size(), devices_before + 1) << c.words;
      continue;
    }
    const auto event = json::parse(ran.err.substr(0, ran.err.find('\n')));
    ASSERT_TRUE(event) << ran.err;
    EXPECT_EQ(event->at("mode").as_string(), c.flow) << c.words;
  }
}

TEST_F(Login, APersonSignsInByPastingTheAddress) {
  serve_metadata();
  // The two spaces in the granted scope come out as one in the result.
  service.script("POST", "/oauth/token",
                 Reply::json(200, R"({"access_token":"at-9","token_type":"Bearer","expires_in":3600,)"
                                  R"("refresh_token":"rt-9","scope":"clients.read  documents.read"})"));
  auto line = main::parse_command_line(
      split("auth login --paste --store file --scope x --scope clients.read --host " + service.url()));
  ASSERT_TRUE(line);
  Output output;
  output.mode.format = Format::json;
  Invocation run{
      std::move(*line), Settings{dir_, {}}, output.mode, output, env_of({{"QUENLOR_DEVICE_NAME", " desk\t7 "}}),
      *runtime};

  // The stderr pipe lets the person thread read the event while the command waits. The stdin pipe
  // carries the pasted address only after that, and closing its write end ends the input after one
  // line.
  int err_pipe[2], in_pipe[2];
  ASSERT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(in_pipe, O_CLOEXEC), 0);
  Redirect err(STDERR_FILENO, err_pipe[1]);
  Redirect in(STDIN_FILENO, in_pipe[0]);
  Redirect out(STDOUT_FILENO);
  std::string address;
  std::thread person([&] {
    std::string event_line;
    char c = 0;
    while (::read(err_pipe[0], &c, 1) == 1 && c != '\n') event_line += c;
    address = std::string(json::parse(event_line).value().at("verification_uri").as_string());
    // The pasted callback copies the state from the sign-in address and names the fake service as
    // iss; its port differs from the registered address, which has none.
    const std::string answer = "http://127.0.0.1:8976/oauth/callback?code=k&state=" + param(address, "state") +
                               "&iss=" + service.url() + "\n";
    (void)::write(in_pipe[1], answer.data(), answer.size());
    ::close(in_pipe[1]);
  });
  // Moved before the run and not during it, so elapsed_ms is again 0.
  clock.advance(250ms);
  const CommandResult result = runtime->run(login_with(run, timers()));
  person.join();
  // The streams are put back before the checks; standard output's text is taken before its
  // restore.
  err.restore();
  in.restore();
  const std::string printed = out.text();
  out.restore();
  ::close(err_pipe[0]);

  ASSERT_TRUE(result) << result.error().message;
  // " desk\t7 " loses its surrounding spaces and the tab inside.
  EXPECT_EQ(param(address, "device_name"), "desk7");
  EXPECT_EQ(param(address, "scope"), "clients.read") << "the last --scope";
  // expires_at is the clock's second at the reply plus the reply's expires_in of 3600.
  EXPECT_EQ(
      printed,
      R"({"status":"signed_in","issuer":")" + service.url() +
          R"(","profile":"default","kind":"person","store":"file","scope":"clients.read documents.read","expires_at":1700003600,"elapsed_ms":0})"
          "\n");
  const auto credential = stored("default");
  ASSERT_TRUE(credential);
  EXPECT_EQ(credential->refresh_token()->expose(), "rt-9");
  // A person signs in with the fixed public client, with no registration, and the token endpoint
  // comes from the metadata.
  EXPECT_EQ(credential->client_id(), "quenlor-cli");
  EXPECT_EQ(credential->token_endpoint(), service.url("/oauth/token"));
  // The in-memory settings of this invocation record the host as well.
  EXPECT_EQ(run.settings.doc.at("host").as_string(), service.url());
}

TEST(DeviceName, FromTheEnvironmentOrTheHostNameFile) {
  char pattern[] = "/tmp/quenlor-hostname-XXXXXX";
  // mkstemp makes a unique host name file, which is written with surrounding spaces and a newline
  // and then closed.
  const int fd = ::mkstemp(pattern);
  const std::string file = pattern;
  const std::string from_file = "  build-box\n";
  ASSERT_EQ(::write(fd, from_file.data(), from_file.size()), static_cast<ssize_t>(from_file.size()));
  ::close(fd);

  struct Case {
    Vars vars;
    std::string file;
    std::string name;
  };
  // An empty QUENLOR_DEVICE_NAME is skipped. The file's text is trimmed, and a missing file gives
  // "this computer". The limit is 64 characters, not bytes, so 63 x's plus two two-byte characters
  // keep one of them. Control characters are dropped but the text between them stays. A set name
  // that is only whitespace gives "", not a fallback. Non-ASCII spaces at the ends are trimmed
  // too.
  const Case cases[] = {
      {{{"QUENLOR_DEVICE_NAME", "Ana's laptop"}, {"HOSTNAME", "h"}}, file, "Ana's laptop"},
      {{{"QUENLOR_DEVICE_NAME", ""}, {"COMPUTERNAME", "PC-1"}, {"HOSTNAME", "h"}}, file, "PC-1"},
      {{{"HOSTNAME", "h"}}, file, "h"},
      {{}, file, "build-box"},
      {{}, "/nonexistent/hostname", "this computer"},
      {{{"HOSTNAME", std::string(70, 'x')}}, file, std::string(64, 'x')},
      {{{"HOSTNAME", std::string(63, 'x') + "\xc3\xa9\xc3\xa9"}}, file, std::string(63, 'x') + "\xc3\xa9"},
      {{{"HOSTNAME", "a\tb\x1b[1mc\xc2\x85"}}, file, "ab[1mc"},
      {{{"HOSTNAME", " \t "}}, file, ""},
      {{{"HOSTNAME", "\xe2\x80\x83name\xe3\x80\x80"}}, file, "name"},
  };
  for (const auto& c : cases) EXPECT_EQ(device_name_from(env_of(c.vars), c.file), c.name) << c.name;
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace quenlor::cli::auth
