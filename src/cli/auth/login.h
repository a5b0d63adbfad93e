#pragma once
// `auth login`: signs a person or an AI agent in and keeps the sign-in for later commands.
//
// A person signs in for the REST API with the terminal's fixed public client; an agent gets a
// governed grant of its own for the MCP endpoint, through a client this command registers once
// per sign-in server and remembers in config.json. The command settles who signs in, where the
// sign-in is kept, the sign-in server's metadata, the client, the scope and the device name,
// runs one of three flows (browser with a loopback listener, browser with a pasted address, or a
// device code) or takes a token from standard input, stores the credential, records the profile
// and the host (unless the sign-in lives in memory only) and reports the result.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "auth/credential.h"
#include "auth/profile.h"
#include "cli/auth/sign_in_context.h"
#include "cli/environment.h"
#include "cli/handlers.h"
#include "cli/invocation.h"
#include "platform/files.h"

namespace quenlor::cli::auth {

// The client name an agent client is registered under.
inline constexpr std::string_view agent_client_name = "Quenlor terminal";

// The handler of `auth login`.
platform::Task<CommandResult> login(Invocation& invocation);

// The same with the clock and the sleeper of its waits given; for tests.
platform::Task<CommandResult> login_with(Invocation& invocation, SignInTimers timers);

// The name of this computer sent with a person's sign-in: the first of QUENLOR_DEVICE_NAME,
// COMPUTERNAME and HOSTNAME that is set and not empty, else the host name file, else
// "this computer"; trimmed, without control characters, at most 64 characters. May be empty.
std::string device_name(const Invocation& invocation);
std::string device_name_from(const Env& env, const std::filesystem::path& host_name_file);

// A failed read of standard input for --with-token, as INVALID_INPUT.
Failure token_read_failure(const platform::IoError& error);

// The LoginResult record: status, issuer, profile, kind, store, scope, expires_at, elapsed_ms.
boost::json::value login_result(const Credential& credential, std::string_view profile, StoreKind store,
                                std::uint64_t elapsed_ms);

// The text people read after signing in.
std::string login_text(const Credential& credential, std::string_view profile, StoreKind store,
                       const std::filesystem::path& settings_folder);

}  // namespace quenlor::cli::auth
