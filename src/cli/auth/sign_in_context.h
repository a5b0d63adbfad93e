#pragma once
// What `auth login` settles before a sign-in flow runs, and what the flows read.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "auth/credential.h"
#include "auth/issuer.h"
#include "auth/profile_key.h"
#include "auth/sign_in_server.h"
#include "auth/store.h"
#include "auth/store_kind.h"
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
  Issuer issuer;                                // the sign-in server, also the service's origin
  ProfileKey profile;                           // where the sign-in is kept
  StoreKind store_kind = StoreKind::keyring;
  std::shared_ptr<Store> store;
  std::string resource;                             // what the token is asked for
  std::chrono::steady_clock::time_point started{};  // when the store was open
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
