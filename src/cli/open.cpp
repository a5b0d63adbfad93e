/*
 * Opens the command's sign-in and the executor over it. The issuer comes first from
 * resolve_issuer. open_session then takes a service token from QUENLOR_TOKEN; otherwise it settles
 * the profile through profile_key_at and falls back to the agent's profile where only that one is
 * recorded. It then picks the store with store_kind, opens it with the wait from keychain_wait,
 * and loads the session. not_signed_in and session_failure turn a missing sign-in into an
 * AUTHENTICATION_REQUIRED that names the login command to run.
 */
#include "cli/open.h"

#include <unistd.h>

#include <fmt/format.h>

#include "auth/auth_failure.h"
#include "auth/store.h"
#include "base/wipe.h"
#include "cli/interrupt.h"
#include "ops/catalog.h"
#include "ops/registry.h"
#include "platform/runtime.h"
#include "platform/terminal.h"
#include "unicode/white_space.h"

namespace quenlor::cli {

namespace {

// Turns a ProfileKey error, such as a badly formed name, into the command's Failure.
std::expected<ProfileKey, Failure> key_for(Issuer issuer, std::string_view profile) {
  auto key = ProfileKey::create(std::move(issuer), profile);
  if (!key) return std::unexpected(to_failure(std::move(key.error())));
  return std::move(*key);
}

// A profile counts as named by --profile or by a non-empty QUENLOR_PROFILE, and a named profile is
// never swapped for the agent's.
bool profile_named(const Invocation& invocation) {
  return invocation.line.globals.profile.has_value() ||
         non_empty_var(invocation.env, "QUENLOR_PROFILE").has_value();
}

// The session of a service token given in QUENLOR_TOKEN, when the variable holds more than
// white space.
std::optional<std::expected<Session::Shared, Failure>> token_session(const Invocation& invocation,
                                                                     const Issuer& issuer) {
  std::optional<std::string> value = invocation.env("QUENLOR_TOKEN");
  if (!value) return std::nullopt;
  // Surrounding white space is trimmed, so a value padded with spaces, tabs or a newline serves as
  // the bare token.
  SecretText token(unicode::trim(*value));
  // The environment's copy is cleared only after the token has been built from it.
  base::wipe(value->data(), value->size());
  // Blanks only give nullopt, so open_session takes the stored road instead of failing.
  if (token.empty()) return std::nullopt;
  auto session = Session::from_token(issuer, std::move(token));
  // A token that Session::from_token rejects, such as one with inner spaces, is returned as a
  // failure, with no fallback to a stored sign-in.
  if (!session) return std::unexpected(to_failure(std::move(session.error())));
  return std::move(*session);
}

// The command's profile on the service `issuer` (see `profile_key`).
std::expected<ProfileKey, Failure> profile_key_at(const Invocation& invocation, Issuer issuer,
                                                  std::optional<Signer> who) {
  std::string profile(person_profile);
  // An explicit --profile wins even when empty, and key_for then refuses the empty name.
  if (const auto& flag = invocation.line.globals.profile) {
    profile = *flag;
  } else if (auto env = non_empty_var(invocation.env, "QUENLOR_PROFILE")) {
    profile = std::move(*env);
  } else if (who == Signer::agent || (!who && invocation.mode.agent)) {
    profile = agent_profile;
  }
  return key_for(std::move(issuer), profile);
}

}  // namespace

std::expected<ProfileKey, Failure> profile_key(const Invocation& invocation, std::optional<Signer> who) {
  auto issuer = resolve_issuer(invocation);
  if (!issuer) return std::unexpected(std::move(issuer.error()));
  return profile_key_at(invocation, std::move(*issuer), who);
}

platform::KeychainWait keychain_wait(const Invocation& invocation, bool stoppable) {
  // The long bound, meant for an unlock prompt, applies only when standard input is a terminal and
  // no agent was detected.
  const bool someone_may_answer = platform::is_terminal(STDIN_FILENO) && !invocation.mode.agent;
  return platform::KeychainWait{
      .bound = someone_may_answer ? keychain_bound_at_terminal : keychain_bound_unattended,
      .stop = stoppable ? invocation.runtime.interrupt_stop() : platform::StopSignal{},
  };
}

std::expected<StoreKind, Failure> store_kind(const Invocation& invocation, const ProfileKey& key) {
  // The keychain is the default, and QUENLOR_STORE outranks the store recorded in config.json for
  // this profile.
  std::string text = "keyring";
  if (auto env = non_empty_var(invocation.env, "QUENLOR_STORE")) {
    text = std::move(*env);
  } else if (auto entry = invocation.settings.profile(key.text())) {
    text = std::move(entry->store);
  }
  auto kind = StoreKind::parse(text);
  if (!kind) return std::unexpected(to_failure(std::move(kind.error())));
  return *kind;
}

std::expected<Session::Shared, Failure> open_session(const Invocation& invocation, bool for_sign_out) {
  auto issuer = resolve_issuer(invocation);
  if (!issuer) return std::unexpected(std::move(issuer.error()));
  // A token session, or the failure to make one, ends the lookup before the profile or
  // QUENLOR_STORE is read.
  if (auto from_token = token_session(invocation, *issuer)) return std::move(*from_token);

  auto key = profile_key_at(invocation, *issuer, std::nullopt);
  if (!key) return std::unexpected(std::move(key.error()));
  const Settings& settings = invocation.settings;
  // For example, a person who names no profile while only the agent's entry is recorded opens the
  // agent's sign-in.
  if (!profile_named(invocation) && !settings.profile(key->text())) {
    // Where only an agent's sign-in is recorded for the service, commands run on it.
    auto agent_key = key_for(*issuer, agent_profile);
    // If the agent key can't be made or isn't recorded, the default key stays.
    if (agent_key && settings.profile(agent_key->text())) key = std::move(*agent_key);
  }
  // Without a config entry no store is opened unless QUENLOR_STORE names one, and the answer is
  // not_signed_in.
  if (!settings.profile(key->text()) && !non_empty_var(invocation.env, "QUENLOR_STORE")) {
    return std::unexpected(not_signed_in(invocation, *key));
  }

  auto kind = store_kind(invocation, *key);
  if (!kind) return std::unexpected(std::move(kind.error()));
  auto store = store::open(*kind, settings.dir, keychain_wait(invocation));
  if (!store) return std::unexpected(to_failure(std::move(store.error())));
  auto session = Session::load(std::move(*store), *key);
  // The store's read holds the command's thread (a keychain call is left on the interrupt, a
  // file's read is finished): the interrupt that came meanwhile ends the command now, before
  // anything is sent.
  if (auto going_on = unless_interrupted(invocation.runtime); !going_on) return std::unexpected(going_on.error());
  // The load error is mapped only after the interrupt check, so an interrupted run reports being
  // stopped rather than the load's error.
  if (!session) return std::unexpected(session_failure(invocation, *key, std::move(session.error())));

  // The agent profile must hold an agent credential. Sign-out is let through so that it can remove
  // the wrong one.
  if (key->profile() == agent_profile && (*session)->kind() != CredentialKind::agent && !for_sign_out) {
    return std::unexpected(
        Failure("AUTHENTICATION_REQUIRED",
                "The profile `agent` holds a sign-in that isn't an agent's. Run `quenlor auth logout "
                "--profile agent`, then `quenlor auth login --agent`."));
  }
  return std::move(*session);
}

Failure not_signed_in(const Invocation& invocation, const ProfileKey& key) {
  const std::string& profile = key.profile();
  // The two built-in profiles need no flag in the hint, while a profile "ci" adds ` --profile ci`.
  const std::string suffix = profile == agent_profile || profile == person_profile
                                 ? std::string()
                                 : fmt::format(" --profile {}", profile);
  std::string message;
  // The agent's wording needs a detected agent and no --profile flag; a profile named only by
  // QUENLOR_PROFILE keeps it.
  if (invocation.mode.agent && !invocation.line.globals.profile) {
    message = fmt::format(
        "This agent isn't signed in to {}. A person runs `quenlor auth login --agent{}` once, on "
        "this computer, to give it its own governed access.",
        key.issuer().text(), suffix);
  } else {
    message = fmt::format("You're not signed in to {}. Run `quenlor auth login{}`.", key.issuer().text(), suffix);
  }
  return Failure("AUTHENTICATION_REQUIRED", std::move(message));
}

Failure session_failure(const Invocation& invocation, const ProfileKey& key, AuthError error) {
  // Only a sign-out whose reason is not_signed_in becomes the sign-in hint.
  if (const auto* out = error.as<AuthError::SignedOut>();
      out != nullptr && out->reason == SignedOutReason::not_signed_in) {
    return not_signed_in(invocation, key);
  }
  return to_failure(std::move(error));
}

std::expected<std::unique_ptr<net::Executor>, Failure> open_executor(const Invocation& invocation) {
  auto session = open_session(invocation);
  if (!session) return std::unexpected(std::move(session.error()));
  // Each executor gets a new catalog of the builtin registry and a default RetryPolicy.
  auto catalog = std::make_shared<ops::Catalog>(ops::Registry::builtin());
  return net::Executor::with_policy(invocation.runtime, std::move(*session), std::move(catalog),
                                    net::RetryPolicy{});
}

}  // namespace quenlor::cli
