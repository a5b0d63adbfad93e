// Opening the command's sign-in: the token of the environment, the profile and its store, the
// agent's profile used when it is the only one recorded, and the failures that say how to sign in.

#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "auth/store.h"
#include "cli/open.h"
#include "command_inputs.h"
#include "heard_interrupt.h"
#include "standard_streams.h"
#include "temporary_folder.h"
#include "platform/runtime.h"

namespace quenlor::cli {
namespace {

using test::env_of;
using test::parse;
using test::TemporaryFolder;
using test::Vars;

// The issuer used for every stored sign-in key and config entry below.
constexpr std::string_view service = "https://app.quenlor.com";

// Each test gets its own runtime and temporary folder, which serves both as the settings directory
// and as the file store's directory.
class Open : public ::testing::Test {
protected:
  Open() : runtime_(platform::Runtime::create().value()) {}

  struct Setup {
    std::vector<std::string> words{"auth", "status"};
    Vars env{};
    std::string_view config = "{}";
    std::optional<std::string> agent{};
  };

  // Builds the Invocation with `agent` as the detected agent, so tests choose the agent wording
  // without touching the environment. `config` becomes the settings read from dir_.
  Invocation invocation(Setup setup) {
    auto line = main::parse_command_line(setup.words);
    EXPECT_TRUE(line);
    Mode mode;
    mode.agent = setup.agent;
    mode.agent_source = "AGENT";
    Output output;
    output.mode = mode;
    Settings settings{dir_, parse(setup.config).as_object()};
    return Invocation{std::move(*line), std::move(settings), mode, output, env_of(setup.env), *runtime_};
  }

  // Stores a sign-in of `kind` in the file store under the profile.
  void store(std::string_view profile, CredentialKind kind, std::string_view issuer_text = service) {
    // The credential's issuer may differ from `service`, but the key always uses `service`, so a
    // mismatched sign-in still sits under the expected profile.
    const Issuer issuer = Issuer::parse(issuer_text).value();
    auto credential =
        Credential::create(kind, issuer, std::string(issuer_text) + "/api/v1", SecretText("stored-token")).value();
    auto key = ProfileKey::create(Issuer::parse(service).value(), profile).value();
    // Saved straight to the file store, which the config entries below name.
    ASSERT_TRUE(store::open(StoreKind::file, dir_).value()->save(key, credential));
  }

  // The message of the failure, or "profile kind" of the session.
  std::string opened(Setup setup, bool for_sign_out = false) {
    const Invocation inv = invocation(std::move(setup));
    auto session = open_session(inv, for_sign_out);
    // One string per outcome lets each case check the code and message, or the profile and kind,
    // in a single comparison.
    if (!session) return session.error().code + ": " + session.error().message;
    return (*session)->key().profile() + " " + std::string(to_text((*session)->kind()));
  }

  // Members are built in declaration order, so folder_ exists before dir_ refers to its path.
  std::unique_ptr<platform::Runtime> runtime_;
  TemporaryFolder folder_;
  const std::filesystem::path& dir_ = folder_.path();
};

// Entries that give both store and kind; an entry lacking a kind is treated as absent.
constexpr std::string_view person_entry =
    R"({"profiles": {"https://app.quenlor.com#default": {"store": "file", "kind": "person"}}})";
constexpr std::string_view agent_entry =
    R"({"profiles": {"https://app.quenlor.com#agent": {"store": "file", "kind": "agent"}}})";

TEST_F(Open, TheEnvironmentTokenServesTheCommandAlone) {
  // QUENLOR_STORE of `bogus` would be refused if it were read, so success shows the token road
  // never reaches store_kind.
  const Invocation inv = invocation(
      {.env = {{"QUENLOR_TOKEN", " \tsvc-token \n"}, {"QUENLOR_STORE", "bogus"}}, .config = person_entry});
  auto session = open_session(inv);
  ASSERT_TRUE(session) << session.error().message;
  EXPECT_EQ((*session)->kind(), CredentialKind::service);
  // The token's session sits under the profile `env` of the issuer.
  EXPECT_EQ((*session)->key().text(), "https://app.quenlor.com#env");
  EXPECT_EQ((*session)->bearer_for("https://app.quenlor.com/api/v1/clients")->expose(), "svc-token") << "trimmed";
  EXPECT_EQ(opened({.words = {"auth", "status", "--profile", "Not A Name"}, .env = {{"QUENLOR_TOKEN", "t"}}}),
            "env service")
      << "the profile plays no part";
  // A token with inner white space is refused, not passed over.
  EXPECT_EQ(opened({.env = {{"QUENLOR_TOKEN", "two words"}}}).substr(0, 14), "INVALID_INPUT:");
  // With nothing recorded, the stored road ends in not_signed_in.
  EXPECT_EQ(opened({.env = {{"QUENLOR_TOKEN", " \t "}}}),
            "AUTHENTICATION_REQUIRED: You're not signed in to https://app.quenlor.com. Run "
            "`quenlor auth login`.")
      << "blanks only: the stored road";
}

TEST_F(Open, NothingRecordedSaysHowToSignIn) {
  struct Case {
    Setup setup;
    std::string_view expected;
  };
  // An agent with a profile named by --profile gets the person's wording, while QUENLOR_PROFILE
  // keeps the agent's. With QUENLOR_STORE of `file`, the empty store is opened and the load's
  // not-signed-in error maps to the same hint.
  const std::vector<Case> cases{
      {{}, "You're not signed in to https://app.quenlor.com. Run `quenlor auth login`."},
      {{.words = {"auth", "status", "--profile", "ci"}},
       "You're not signed in to https://app.quenlor.com. Run `quenlor auth login --profile ci`."},
      {{.agent = "codex"},
       "This agent isn't signed in to https://app.quenlor.com. A person runs `quenlor auth login "
       "--agent` once, on this computer, to give it its own governed access."},
      {{.env = {{"QUENLOR_PROFILE", "ci"}}, .agent = "codex"},
       "This agent isn't signed in to https://app.quenlor.com. A person runs `quenlor auth login "
       "--agent --profile ci` once, on this computer, to give it its own governed access."},
      {{.words = {"auth", "status", "--profile", "ci"}, .agent = "codex"},
       "You're not signed in to https://app.quenlor.com. Run `quenlor auth login --profile ci`."},
      {{.env = {{"QUENLOR_STORE", "file"}}},
       "You're not signed in to https://app.quenlor.com. Run `quenlor auth login`."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(opened(c.setup), "AUTHENTICATION_REQUIRED: " + std::string(c.expected));
  }
}

// Profile names must be lower case, a store word must name a store, and resolve_issuer refuses an
// empty --host.
TEST_F(Open, BadNamesAreRefusedBeforeAnyStore) {
  EXPECT_EQ(opened({.words = {"auth", "status", "--profile", "Ci"}}).substr(0, 14), "INVALID_INPUT:");
  EXPECT_EQ(opened({.env = {{"QUENLOR_STORE", "vault"}}}).substr(0, 14), "INVALID_INPUT:");
  EXPECT_EQ(opened({.words = {"auth", "status", "--host", ""}}),
            "INVALID_INPUT: --host must be a Quenlor address such as https://app.quenlor.com "
            "(https), not \"\".");
}

TEST_F(Open, TheStoredSignInOfTheProfile) {
  store("default", CredentialKind::person);
  // The person's sign-in is found through the config entry, or through QUENLOR_STORE when there is
  // no entry.
  EXPECT_EQ(opened({.config = person_entry}), "default person");
  EXPECT_EQ(opened({.env = {{"QUENLOR_STORE", "file"}}}), "default person")
      << "a store named in the environment is asked without an entry";
  EXPECT_EQ(opened({.config = R"({"profiles": {"https://app.quenlor.com#default":
                                  {"store": "file"}}})"})
                .substr(0, 24),
            "AUTHENTICATION_REQUIRED:")
      << "an entry without a kind counts as none";
}

TEST_F(Open, OnlyAnAgentsSignInRecordedServesEveryone) {
  store("agent", CredentialKind::agent);
  // With no profile named and no default entry, the agent's entry serves the command.
  EXPECT_EQ(opened({.config = agent_entry}), "agent agent");
  // Naming `default` turns off the fallback, so the agent's sign-in is not used.
  EXPECT_EQ(opened({.words = {"auth", "status", "--profile", "default"}, .config = agent_entry}).substr(0, 24),
            "AUTHENTICATION_REQUIRED:")
      << "a named profile is taken as named";
}

TEST_F(Open, TheAgentProfileMustHoldAnAgentsSignIn) {
  // A person's credential stored under `agent`.
  store("agent", CredentialKind::person);
  const std::string refused = opened({.config = agent_entry});
  EXPECT_EQ(refused,
            "AUTHENTICATION_REQUIRED: The profile `agent` holds a sign-in that isn't an agent's. "
            "Run `quenlor auth logout --profile agent`, then `quenlor auth login --agent`.");
  // Sign-out gets the session despite its kind.
  EXPECT_EQ(opened({.config = agent_entry}, true), "agent person") << "sign-out opens it";
}

TEST_F(Open, AStoredSignInOfAnotherServiceIsUnreadable) {
  // The credential's issuer differs from the key's, and the store's own message comes through
  // rather than the sign-in hint.
  store("default", CredentialKind::person, "https://other.example");
  EXPECT_TRUE(
      opened({.config = person_entry}).starts_with("AUTHENTICATION_REQUIRED: The saved sign-in can't be read."))
      << "the error speaks for itself";
}

TEST_F(Open, TheExecutorRunsOnTheSession) {
  store("default", CredentialKind::person);
  const Invocation inv = invocation({.config = person_entry});
  auto executor = open_executor(inv);
  ASSERT_TRUE(executor) << executor.error().message;
  EXPECT_EQ((*executor)->transport().session().key().profile(), "default");
  // The default RetryPolicy's limits as the executor holds them: 2 retries and 4 rate-limit waits.
  EXPECT_EQ((*executor)->transport().policy().max_retries, 2u);
  EXPECT_EQ((*executor)->transport().policy().max_rate_limit_waits, 4u);
  EXPECT_EQ((*executor)->catalog().get("clients.listClients")->id, "clients.listClients");
  // Without any sign-in the executor can't be opened.
  EXPECT_FALSE(open_executor(invocation({})));
}

// The store's read held the command's thread while the interrupt came: the command ends, as
// stopped, before the session is used for anything.
TEST_F(Open, AnInterruptHeardWhileTheStoreIsReadEndsTheCommand) {
  store("default", CredentialKind::person);
  // The interrupt is marked heard before the open, as if it came during the store's read, and the
  // check after the load turns it into CANCELLED.
  test::hear_interrupt(*runtime_);
  EXPECT_EQ(opened({.config = person_entry}), "CANCELLED: Stopped.");
}

// A person at a terminal may be typing the keyring's password into an unlock prompt; where
// nobody can, a keychain call that takes long will never end.
TEST_F(Open, AKeychainCallWaitsLongerOnlyForAPersonAtATerminal) {
  int terminal = -1;
  int other_side = -1;  // kept open: a terminal whose other side is gone is hung up
  // The first pointer receives the master side, so `terminal` is the slave that acts as standard
  // input.
  ASSERT_EQ(::openpty(&other_side, &terminal, nullptr, nullptr, nullptr), 0);
  int ends[2];
  // A pipe whose write end is closed gives a standard input that is not a terminal.
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[1]);
  struct Case {
    std::string name;
    int input;
    std::optional<std::string> agent;
    std::chrono::milliseconds bound;
  };
  const Case cases[] = {
      {"a person at a terminal", terminal, std::nullopt, keychain_bound_at_terminal},
      {"an agent at a terminal", ::dup(terminal), "codex", keychain_bound_unattended},
      {"input from a pipe", ends[0], std::nullopt, keychain_bound_unattended},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Redirect puts the case's descriptor on standard input for this iteration, which is what
    // keychain_wait checks with is_terminal.
    test::Redirect input(STDIN_FILENO, c.input);
    const platform::KeychainWait wait = keychain_wait(invocation({.agent = c.agent}));
    EXPECT_EQ(wait.bound, c.bound);
    // A stoppable wait uses the runtime's interrupt stop, while a non-stoppable one holds a
    // default StopSignal whose descriptor is -1.
    EXPECT_EQ(wait.stop.fd(), runtime_->interrupt_stop().fd());
    EXPECT_EQ(keychain_wait(invocation({.agent = c.agent}), false).stop.fd(), -1);
  }
  ::close(other_side);
}

TEST_F(Open, ProfileKeyForWhoSignsIn) {
  // An explicit Signer overrides agent detection in both directions; without one, the detected
  // agent picks `agent`.
  EXPECT_EQ(profile_key(invocation({}), Signer::agent)->profile(), "agent");
  EXPECT_EQ(profile_key(invocation({.agent = "codex"}), Signer::person)->profile(), "default");
  EXPECT_EQ(profile_key(invocation({.agent = "codex"}))->profile(), "agent");
  // An empty QUENLOR_PROFILE is ignored, but an empty --profile is taken as given and refused as a
  // name.
  EXPECT_EQ(profile_key(invocation({.env = {{"QUENLOR_PROFILE", ""}}}))->profile(), "default")
      << "an empty QUENLOR_PROFILE does not count";
  EXPECT_FALSE(profile_key(invocation({.words = {"auth", "status", "--profile="}}))) << "an empty --profile does";
}

}  // namespace
}  // namespace quenlor::cli
