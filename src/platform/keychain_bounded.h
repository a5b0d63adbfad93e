#pragma once
// Keychain calls that can always be left: a keychain whose service never answers (a wedged
// session bus, a stopped keyring daemon, a locked collection whose unlock prompt nobody can see)
// holds a call for ever. Each call is made on a thread of its own and waited for at most a bound,
// and no longer once the stop signal (the interrupt) is raised. A call left behind goes on on its
// thread, inside the keychain library, and may still take effect later; the program can exit
// while it does.

#include <chrono>

#include "platform/interrupt.h"
#include "platform/keychain.h"

namespace quenlor::platform {

// How long one keychain call may take, and what ends the wait for it sooner.
struct KeychainWait {
  std::chrono::milliseconds bound{3000};
  StopSignal stop{};  // never raised, unless given
};

class BoundedKeychain final : public Keychain {
public:
  // `inner` makes the calls. A call left behind still uses it, so it must live as long as the
  // process does (the system keychain is never destroyed).
  BoundedKeychain(Keychain& inner, KeychainWait wait) : inner_(inner), wait_(wait) {}

  // Each fails with `KeychainFailure::no_answer` ("the keychain did not answer within {bound}")
  // when `inner` takes longer than the bound, and with `KeychainFailure::stopped` when the stop
  // signal is raised first; a call is not started at all once it is raised.
  std::expected<void, KeychainError> save(const KeychainItem& item, std::string_view secret) override;
  std::expected<KeychainRead, KeychainError> load(const KeychainItem& item, const SecretReader& read) override;
  std::expected<bool, KeychainError> remove(const KeychainItem& item) override;

private:
  Keychain& inner_;
  KeychainWait wait_;
};

}  // namespace quenlor::platform
