#pragma once
// Opening the command's sign-in: which profile and credential store hold it, or the service token
// of QUENLOR_TOKEN instead; and, for the commands that call the service, the command's one
// executor over that session. Also the failures that tell a person or an agent how to sign in.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "auth/auth_error.h"
#include "auth/profile.h"
#include "auth/session.h"
#include "cli/host.h"
#include "cli/invocation.h"
#include "net/executor.h"
#include "platform/keychain_bounded.h"
#include "failures/failure.h"

namespace quenlor::cli {

// Who signs in, when a command knows it (`auth login`); unset, agent detection decides.
enum class Signer : std::uint8_t { agent, person };

// The profile names with a meaning of their own.
inline constexpr std::string_view person_profile = "default";
inline constexpr std::string_view agent_profile = "agent";

// The command's profile on its service: `--profile` (even empty), else QUENLOR_PROFILE, else
// "agent" for an agent (named, or detected when `who` is unset), else "default". A name that is
// not 1 to 64 of a-z, 0-9, "-" and "_" is INVALID_INPUT.
std::expected<ProfileKey, Failure> profile_key(const Invocation& invocation,
                                               std::optional<Signer> who = std::nullopt);

// How long a keychain call of the run may take: a person at a terminal may be typing the
// keyring's password into an unlock prompt (30 s); where nobody can answer one (standard input
// is not a terminal, or an agent runs the command) a call that takes longer than 3 s will never
// end. The interrupt ends the wait at once (with `stoppable`).
inline constexpr std::chrono::seconds keychain_bound_at_terminal{30};
inline constexpr std::chrono::seconds keychain_bound_unattended{3};
platform::KeychainWait keychain_wait(const Invocation& invocation, bool stoppable = true);

// The store of the profile: QUENLOR_STORE, else the store recorded for it in config.json, else
// the keychain. A word that names no store is INVALID_INPUT.
std::expected<StoreKind, Failure> store_kind(const Invocation& invocation, const ProfileKey& key);

// The command's session: a service credential from QUENLOR_TOKEN (trimmed, never stored), or the
// sign-in stored for the profile. A profile that config.json does not record is not looked for
// unless QUENLOR_STORE names a store. The profile "agent" holding another kind of sign-in is
// refused, except for sign-out (`for_sign_out`), which removes it like any other.
std::expected<Session::Shared, Failure> open_session(const Invocation& invocation, bool for_sign_out = false);

// AUTHENTICATION_REQUIRED telling the person, or the agent, how to sign in to the profile.
Failure not_signed_in(const Invocation& invocation, const ProfileKey& key);

// The failure of loading the profile's sign-in: nothing stored is `not_signed_in`; every other
// error speaks for itself.
Failure session_failure(const Invocation& invocation, const ProfileKey& key, AuthError error);

// The command's session with a new catalog and the executor's retry limits. Each command opens
// at most one.
std::expected<std::unique_ptr<net::Executor>, Failure> open_executor(const Invocation& invocation);

}  // namespace quenlor::cli
