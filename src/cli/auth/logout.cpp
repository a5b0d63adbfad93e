#include "cli/auth/logout.h"

#include <memory>
#include <optional>

#include <fmt/format.h>

#include "auth/auth_failure.h"
#include "auth/sign_in_requests.h"
#include "auth/store.h"
#include "cli/help/finished.h"
#include "cli/open.h"
#include "cli/writers.h"
#include "platform/runtime.h"

namespace quenlor::cli::auth {

namespace {

// The refresh lock of `key`, taken before the stored sign-in is removed, so that sign-out and a
// token refresh in another process are ordered: a refresh under way saves its rotated credential
// first, and that is what is removed; a refresh that starts later finds nothing stored. The lock
// is waited for without a time limit, so it is taken on a thread of its own, which an interrupt
// leaves behind (it releases the lock when it gets it). None for a store without a lock.
platform::Task<std::expected<std::optional<RefreshLock>, Failure>> take_refresh_lock(platform::Runtime& runtime,
                                                                                     std::shared_ptr<Store> store,
                                                                                     ProfileKey key) {
  // A named job: g++ 12 destroys a lambda temporary in a co_await operand twice.
  auto take = [store = std::move(store), key = std::move(key)] { return store->refresh_lock(key); };
  auto taken = co_await runtime.run_blocking(std::move(take));
  if (!taken) {
    co_return std::unexpected(
        Failure("CREDENTIAL_STORE_UNAVAILABLE",
                fmt::format("The saved sign-in can't be removed: this computer couldn't start the work ({}).",
                            taken.error())));
  }
  if (!*taken) co_return std::unexpected(to_failure(std::move(taken->error())));
  co_return std::move(**taken);
}

}  // namespace

platform::Task<CommandResult> logout(Invocation& invocation) {
  if (non_empty_var(invocation.env, "QUENLOR_TOKEN")) {
    co_return std::unexpected(
        Failure("INVALID_INPUT",
                "This command runs with QUENLOR_TOKEN from the environment; unset it to sign out. "
                "Quenlor never stores it."));
  }
  auto session = open_session(invocation, true);
  if (!session) co_return std::unexpected(std::move(session.error()));
  const Credential credential = (*session)->credential();
  const ProfileKey& key = (*session)->key();

  bool revoked = false;
  if (credential.client_id()) {
    if (auto server = co_await quenlor::login::discover(invocation.runtime, credential.issuer())) {
      revoked = co_await quenlor::login::revoke(*server, credential);
    }
  }

  bool removed = false;
  if (const auto& store = (*session)->store()) {
    // Held until the stored sign-in is removed.
    auto lock = co_await take_refresh_lock(invocation.runtime, store, key);
    if (!lock) co_return std::unexpected(std::move(lock.error()));
    auto deleted = store->remove(key);
    if (!deleted) co_return std::unexpected(to_failure(std::move(deleted.error())));
    removed = *deleted;
  }
  // A save that fails only warns: the next command finds the profile's sign-in gone and says so.
  auto saved = save_settings(invocation, [profile = key.text()](Settings& settings) {
    settings.object_mut("profiles").stable_erase(profile);
  });
  if (!saved) co_return std::unexpected(std::move(saved.error()));

  const Output& output = invocation.output;
  std::expected<void, Failure> printed;
  if (output.mode.format != Format::table) {
    boost::json::object result;
    result["status"] = "signed_out";
    result["profile"] = key.profile();
    result["revoked"] = revoked;
    result["removed"] = removed;
    const boost::json::value value(std::move(result));
    printed = emit_result(output, Payload::record(value));
  } else if (revoked) {
    printed = print_stdout(
        output, fmt::format("Signed out of {} (profile {}).\n", credential.issuer().text(), key.profile()));
  } else {
    printed = print_stdout(output,
                           "Removed the sign-in from this computer. Quenlor couldn't be told, so "
                           "also sign it out in Settings \u203a Account & security.\n");
  }
  co_return help::finished(std::move(printed));
}

}  // namespace quenlor::cli::auth
