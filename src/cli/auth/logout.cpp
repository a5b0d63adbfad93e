#include "cli/auth/logout.h"

#include <fmt/format.h>

#include "auth/auth_failure.h"
#include "auth/sign_in_requests.h"
#include "auth/store.h"
#include "cli/help/finished.h"
#include "cli/open.h"
#include "cli/writers.h"

namespace quenlor::cli::auth {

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
