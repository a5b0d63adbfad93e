/*
 * Runs `auth status` through status_with against a file store in a temporary folder, settings held
 * in config_, a clock fixed at `now` and captured standard output. keep() saves a credential under
 * a profile and records that profile in the settings; status() then builds an invocation with the
 * chosen format, environment and agent hint, and returns the result with what was printed. The
 * cases cover a token from the environment, a stored person's sign-in with and without renewal, an
 * agent's sign-in and nothing stored at all.
 */
#include "cli/auth/status.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "auth/store.h"
#include "command_inputs.h"
#include "standard_streams.h"
#include "temporary_folder.h"
#include "manual_clock.h"

namespace quenlor::cli::auth {
namespace {

using test::env_of;
using test::Redirect;
using test::split;
using test::TemporaryFolder;
using test::Vars;

constexpr std::string_view origin = "https://app.quenlor.com";
// A fixed Unix second; expiries are set as offsets from it, so the minutes printed are exact.
constexpr std::uint64_t now = 1'700'000'000;

struct Ran {
  CommandResult result;
  std::string out;
};

class Status : public ::testing::Test {
protected:
  // Keeps a sign-in in the file store under the profile and records it in the settings.
  void keep(std::string_view profile, Credential credential) {
    // The key joins the issuer and the profile name; its text() names the entry in the settings.
    const auto key = ProfileKey::create(Issuer::parse(origin).value(), profile).value();
    ASSERT_TRUE(store::open(StoreKind::file, dir_).value()->save(key, credential));
    // emplace_object replaces "profiles" on each call, so the settings list only the profile kept
    // last.
    config_["profiles"].emplace_object()[key.text()] = {{"store", "file"}, {"kind", to_text(credential.kind())}};
  }

  static Credential person(bool renewable, std::optional<std::uint64_t> expires_at) {
    Credential c = Credential::create(CredentialKind::person, Issuer::parse(origin).value(),
                                      std::string(origin) + "/api/v1", SecretText("t"))
                       .value();
    // with_refresh supplies the refresh token, client id and token endpoint, all three of which
    // refreshes() needs.
    if (renewable) c = std::move(c).with_refresh(SecretText("r"), "quenlor-cli", "https://app.quenlor.com/t");
    c.set_expires_at(expires_at);
    c.set_scope({"clients.read", "tasks.\x1b[2Jwrite"});
    return c;
  }

  Ran status(Format format, Vars vars = {}, std::optional<std::string> agent = std::nullopt) {
    auto line = main::parse_command_line(split("auth status"));
    Mode mode;
    mode.format = format;
    mode.agent = agent;
    Output output;
    output.mode = mode;
    Invocation run{std::move(*line), Settings{dir_, config_}, mode, output, env_of(std::move(vars)), *runtime};
    // The clock reads `now`, so minutes left follow from the offsets given to person().
    test::ManualClock clock{std::chrono::system_clock::time_point(std::chrono::seconds(now))};
    // Only standard output is captured; its text is taken after status_with returns.
    Redirect out(STDOUT_FILENO);
    Ran ran{status_with(run, clock), ""};
    ran.out = out.text();
    return ran;
  }

  std::unique_ptr<platform::Runtime> runtime = std::move(platform::Runtime::create().value());
  TemporaryFolder folder_;
  // Declared after folder_, so it binds to the path of a folder that already exists.
  const std::filesystem::path& dir_ = folder_.path();
  boost::json::object config_;
};

TEST_F(Status, AServiceTokenFromTheEnvironment) {
  // The padded token is not blank, so the environment wins: profile "env", kind "service", and
  // with no expiry a null expires_at and no expiry line.
  Ran ran = status(Format::json, {{"QUENLOR_TOKEN", " svc "}});
  ASSERT_TRUE(ran.result);
  EXPECT_EQ(ran.out, R"({"signed_in":true,"issuer":"https://app.quenlor.com","profile":"env","kind":"service",)"
                     R"("channel":"rest","resource":"https://app.quenlor.com/api/v1","store":"environment",)"
                     R"("scope":"","expires_at":null,"refreshes":false,"agent_hint":null})"
                     "\n");
  ran = status(Format::table, {{"QUENLOR_TOKEN", "svc"}});
  EXPECT_EQ(ran.out,
            "Signed in as a service to https://app.quenlor.com (profile env).\nKept in: environment\n"
            "Access: everything this sign-in allows\n");
}

TEST_F(Status, AStoredSignInWithItsExpiry) {
  keep("default", person(true, now + 3599));
  // A token of white space only counts as unset, so the stored sign-in is shown.
  Ran ran = status(Format::table, {{"QUENLOR_TOKEN", " \t"}});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  // now + 3599 leaves 3599 s, that is 59 whole minutes.
  EXPECT_EQ(ran.out,
            "Signed in as you to https://app.quenlor.com (profile default).\nKept in: file\n"
            "Access: clients.read tasks.write\nRenews by itself (this token: 59 min left).\n");

  keep("default", person(false, now + 3599));
  EXPECT_TRUE(status(Format::table).out.ends_with("\nEnds in 59 min.\n"));
  // An expiry 10 s in the past prints 0 minutes.
  keep("default", person(false, now - 10));
  EXPECT_TRUE(status(Format::table).out.ends_with("\nEnds in 0 min.\n"));

  keep("default", person(true, now + 120));
  // The agent hint appears as agent_hint, and expires_at is the absolute second now + 120, that is
  // 1700000120.
  ran = status(Format::json, {{"QUENLOR_PROFILE", "default"}}, "codex");
  EXPECT_EQ(ran.out, R"({"signed_in":true,"issuer":"https://app.quenlor.com","profile":"default","kind":"person",)"
                     R"("channel":"rest","resource":"https://app.quenlor.com/api/v1","store":"file",)"
                     R"("scope":"clients.read tasks.\u001b[2Jwrite","expires_at":1700000120,"refreshes":true,)"
                     R"("agent_hint":"codex"})"
                     "\n");
}

TEST_F(Status, AnAgentsSignIn) {
  Credential agent = Credential::create(CredentialKind::agent, Issuer::parse(origin).value(),
                                        std::string(origin) + "/api/mcp", SecretText("t"))
                         .value();
  keep("agent", std::move(agent));
  Ran ran = status(Format::json);
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  // An agent's credential reports the mcp channel.
  EXPECT_NE(ran.out.find(R"("profile":"agent","kind":"agent","channel":"mcp")"), std::string::npos) << ran.out;
  ran = status(Format::table);
  EXPECT_TRUE(ran.out.starts_with("Signed in as an agent to https://app.quenlor.com (profile agent).\n"));
}

TEST_F(Status, NothingStoredIsTheNotSignedInFailure) {
  const Ran ran = status(Format::json);
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().code, "AUTHENTICATION_REQUIRED");
  // With nothing stored the command fails with the sign_in exit kind and prints nothing on
  // standard output.
  EXPECT_EQ(ran.result.error().kind, ExitKind::sign_in);
  EXPECT_EQ(ran.out, "");
}

}  // namespace
}  // namespace quenlor::cli::auth
