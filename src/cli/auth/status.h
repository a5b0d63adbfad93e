#pragma once
// `auth status`: who the commands of this profile would run as, where the sign-in is kept, what
// it may do and how long it lasts. It opens the sign-in exactly as any service command does, and
// sends nothing.

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "auth/credential.h"
#include "cli/handlers.h"
#include "cli/invocation.h"
#include "platform/runtime_clock.h"

namespace quenlor::cli::auth {

// The handler of `auth status`.
platform::Task<CommandResult> status(Invocation& invocation);

// The same, reading the time from `clock`; for tests.
CommandResult status_with(Invocation& invocation, const platform::Clock& clock);

// The credential's scopes joined by one blank; empty when it has none.
std::string scope_text(const Credential& credential);

// The AuthStatus record: signed_in, issuer, profile, kind, channel, resource, store, scope,
// expires_at, refreshes, agent_hint.
boost::json::value status_record(const Credential& credential, std::string_view profile, std::string_view store,
                                 const std::optional<std::string>& agent);

// The text people read; `now` in Unix seconds.
std::string status_text(const Credential& credential, std::string_view profile, std::string_view store,
                        std::uint64_t now);

}  // namespace quenlor::cli::auth
