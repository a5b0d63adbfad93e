#pragma once
// What `auth login` settles before a sign-in flow runs, and what the flows read.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "auth/credential.h"
#include "auth/sign_in_server.h"
#include "platform/runtime_clock.h"

namespace quenlor::cli::auth {

enum class SignInFlow : std::uint8_t {
  loopback,     // the browser comes back to a listener on this computer
  paste,        // the person pastes the address the browser ends on
  device_code,  // the person types a code on another device
};

// The clock and the sleeper every wait of a sign-in goes through; tests give their own.
struct SignInTimers {
  const platform::Clock* clock = nullptr;
  platform::Sleeper* sleeper = nullptr;
};

struct SignInContext {
  CredentialKind who = CredentialKind::person;  // agent or person
  std::string resource;                         // what the token is asked for
  SignInServer server;  // the metadata, with the HTTP client every request of the sign-in uses
  std::string scope;
  std::string client_id;
  // Sent with the authorization address and the device authorization request: a person's
  // device name; nothing for an agent.
  std::vector<std::pair<std::string, std::string>> extra_pairs;
  SignInFlow flow = SignInFlow::loopback;
  SignInTimers timers;
};

}  // namespace quenlor::cli::auth
