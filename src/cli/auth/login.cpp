#include "cli/auth/login.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "auth/auth_failure.h"
#include "auth/authorization.h"
#include "auth/profile.h"
#include "auth/session.h"
#include "auth/sign_in_requests.h"
#include "auth/store.h"
#include "auth/token_response.h"
#include "cli/auth/browser_sign_in.h"
#include "cli/auth/device_sign_in.h"
#include "cli/auth/status.h"
#include "cli/help/finished.h"
#include "cli/host.h"
#include "cli/interrupt.h"
#include "cli/open.h"
#include "cli/standard_input.h"
#include "cli/writers.h"
#include "unicode/control.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace quenlor::cli::auth {

namespace {

constexpr std::string_view person_client = "quenlor-cli";
constexpr std::string_view person_scope = "quenlor.api";
constexpr std::string_view agent_scope = "quenlor.mcp offline_access";
constexpr std::string_view host_name_file = "/etc/hostname";
constexpr std::size_t longest_device_name = 64;

using Result = std::expected<ExitKind, Failure>;

// Whether the computer is reached over SSH: one of the SSH variables set and not empty.
bool over_ssh(const Invocation& invocation) {
  for (const char* name : {"SSH_CONNECTION", "SSH_TTY", "SSH_CLIENT"}) {
    if (non_empty_var(invocation.env, name)) return true;
  }
  return false;
}

SignInFlow choose_flow(const Invocation& invocation, CredentialKind who, const Metadata& metadata) {
  const auto& flags = invocation.line.flags;
  if (flag_set(flags, "device")) return SignInFlow::device_code;
  if (flag_set(flags, "paste")) return SignInFlow::paste;
  if (over_ssh(invocation)) {
    return who == CredentialKind::person && metadata.supports_device_code() ? SignInFlow::device_code
                                                                            : SignInFlow::paste;
  }
  return SignInFlow::loopback;
}

// The store kind at sign-in: the last --store as given, else a non-empty QUENLOR_STORE, else the
// keychain.
std::expected<StoreKind, Failure> sign_in_store(const Invocation& invocation) {
  std::string text = "keyring";
  if (const auto flag = flag_value(invocation.line.flags, "store")) {
    text = *flag;
  } else if (auto env = non_empty_var(invocation.env, "QUENLOR_STORE")) {
    text = std::move(*env);
  }
  auto kind = StoreKind::parse(text);
  if (!kind) return std::unexpected(to_failure(std::move(kind.error())));
  return *kind;
}

// The access token given on standard input, trimmed, as a credential of its own.
std::expected<Credential, Failure> token_from_input(const Invocation& invocation, CredentialKind who,
                                                    const Issuer& issuer, std::string_view resource) {
  auto read = standard_input().read_all_secret(invocation.runtime.interrupt_stop());
  if (!read) return std::unexpected(token_read_failure(read.error()));
  SecretText token(unicode::trim(read->expose()));
  read->clear();
  auto credential = Credential::create(who, issuer, resource, std::move(token));
  if (!credential) return std::unexpected(to_failure(std::move(credential.error())));
  return std::move(*credential);
}

// Remembers a newly registered agent client at once, so that a sign-in that fails later does
// not register another. A save that fails only warns: the next sign-in registers a client again.
std::expected<void, Failure> remember_client(Invocation& invocation, const Issuer& issuer,
                                             const std::string& client_id) {
  return save_settings(invocation, [issuer = issuer.text(), client_id](Settings& settings) {
    settings.object_mut("agentClients")[issuer] = client_id;
  });
}

// Where a store keeps sign-ins, as a failure names it.
std::string store_place(StoreKind kind, const std::filesystem::path& settings_folder) {
  switch (kind) {
    case StoreKind::keyring:
      return "the system keychain";
    case StoreKind::file:
      return fmt::format("a file in {}", shown_path(settings_folder));
    case StoreKind::ephemeral:
      break;
  }
  return "memory";
}

// Why a store failed, in its own words.
std::string store_reason(const AuthError& error) {
  if (const auto* store = error.as<AuthError::Store>()) return store->text;
  return error.message();
}

// Records the stored sign-in's profile and the host in config.json: later commands find a
// sign-in only through its profile entry. Where the save fails (or the interrupt ends the command
// first) and config.json, as the save found it, does not record the profile with this store and
// kind, the sign-in is taken back out of the store, so that no credential stays behind that no
// profile records, and the command fails. Where the entry is there, the sign-in is usable and a
// failed save only warns. Where config.json could not be read at all, nothing is taken back: the
// credential may be the one a recorded profile points to.
std::expected<void, Failure> record_sign_in(Invocation& invocation, const ProfileKey& key, StoreKind store_kind,
                                            CredentialKind who) {
  const ProfileEntry entry{std::string(store_kind.text()), std::string(to_text(who))};
  const Format format = invocation.output.mode.format;
  const std::filesystem::path& folder = invocation.settings.dir;
  auto saved = try_save_settings(
      invocation.settings, format,
      [key = key.text(), entry, host = key.issuer().text()](Settings& settings) {
        settings.set_profile(key, entry.store, entry.kind);
        settings.set_host(host);
      },
      invocation.runtime.interrupt_stop());
  if (saved) return unless_interrupted(invocation.runtime);

  const SettingsNotSaved& why = saved.error();
  const std::string place = store_place(store_kind, folder);
  // Ends the command with what stays stored that no profile may record, when anything does: in
  // the failure, or, once the interrupt has come, in a warning before it ends as stopped.
  const auto ends = [&](std::optional<std::string> stays) -> std::expected<void, Failure> {
    if (invocation.runtime.interrupt_heard()) {
      if (stays) print_warning(invocation.output, "the sign-in " + *stays);
      return std::unexpected(Failure::stopped());
    }
    const std::string then = stays ? fmt::format("It {}; run `quenlor auth login` again.", *stays)
                                   : std::string("The sign-in wasn't kept; run `quenlor auth login` again.");
    return std::unexpected(Failure("CREDENTIAL_STORE_UNAVAILABLE", fmt::format("Couldn't record the sign-in in {}: {}. {}",
                                                                               shown_path(folder), why.reason, then)));
  };
  if (!why.found) {
    return ends(fmt::format("stays in {}, since config.json couldn't be read to tell whether a profile uses it", place));
  }
  if (Settings{folder, *why.found}.profile(key.text()) == entry) {
    if (why.interrupted) return std::unexpected(Failure::stopped());
    warn_not_saved(invocation.settings, format, why);
    return unless_interrupted(invocation.runtime);
  }

  // Taking it back is what the interrupt asks for too, so a keychain call for it is not left on
  // the interrupt; once the interrupt has come, it is waited for no longer than where nobody is
  // at the terminal.
  platform::KeychainWait wait = keychain_wait(invocation, false);
  if (invocation.runtime.interrupt_heard()) wait.bound = std::min<std::chrono::milliseconds>(wait.bound, keychain_bound_unattended);
  auto store = store::open(store_kind, folder, wait);
  auto removed = store ? (*store)->remove(key) : std::expected<bool, AuthError>(std::unexpected(store.error()));
  if (!removed) {
    return ends(fmt::format("stays in {}, which couldn't remove it again ({})", place, store_reason(removed.error())));
  }
  return ends(std::nullopt);
}

platform::Task<std::expected<TokenResponse, Failure>> run_flow(Invocation& invocation,
                                                               const SignInContext& context) {
  if (context.flow == SignInFlow::device_code) return device_sign_in(invocation, context);
  return browser_sign_in(invocation, context);
}

std::uint64_t elapsed_ms(const platform::Clock& clock, std::chrono::steady_clock::time_point started) {
  const auto elapsed = clock.steady_now() - started;
  if (elapsed.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

platform::Task<CommandResult> login(Invocation& invocation) {
  platform::SystemClock clock;
  platform::RuntimeSleeper sleeper(invocation.runtime);
  co_return co_await login_with(invocation, SignInTimers{&clock, &sleeper});
}

platform::Task<CommandResult> login_with(Invocation& invocation, SignInTimers timers) {
  const auto& flags = invocation.line.flags;

  // Who signs in.
  const bool agent_flag = flag_set(flags, "agent");
  const bool person_flag = flag_set(flags, "person");
  if (agent_flag && person_flag)
    co_return std::unexpected(Failure("INVALID_INPUT", "Choose --agent or --person, not both."));
  const CredentialKind who = person_flag             ? CredentialKind::person
                             : agent_flag            ? CredentialKind::agent
                             : invocation.mode.agent ? CredentialKind::agent
                                                     : CredentialKind::person;
  const bool agent = who == CredentialKind::agent;
  if (agent && flag_set(flags, "device")) {
    co_return std::unexpected(
        Failure("INVALID_INPUT",
                "Device codes are for people (ADR 0080). Sign an agent in with the browser, or --paste "
                "over SSH."));
  }

  // Where.
  auto issuer = resolve_issuer(invocation);
  if (!issuer) co_return std::unexpected(std::move(issuer.error()));
  auto key = profile_key(invocation, agent ? Signer::agent : Signer::person);
  if (!key) co_return std::unexpected(std::move(key.error()));
  if (!agent && key->profile() == agent_profile) {
    co_return std::unexpected(
        Failure("INVALID_INPUT",
                "The profile `agent` is kept for an agent's own sign-in. Sign yourself in under another "
                "profile."));
  }
  auto store_kind = sign_in_store(invocation);
  if (!store_kind) co_return std::unexpected(std::move(store_kind.error()));
  auto store = store::open(*store_kind, invocation.settings.dir, keychain_wait(invocation));
  if (!store) co_return std::unexpected(to_failure(std::move(store.error())));
  const std::string resource = quenlor::login::resource_for(*issuer, agent ? Channel::mcp : Channel::rest);
  const auto started = timers.clock->steady_now();

  std::optional<Credential> credential;
  if (flag_set(flags, "with-token")) {
    auto given = token_from_input(invocation, who, *issuer, resource);
    if (!given) co_return std::unexpected(std::move(given.error()));
    credential.emplace(std::move(*given));
  } else {
    auto server = co_await quenlor::login::discover(invocation.runtime, *issuer);
    if (!server) co_return std::unexpected(to_failure(std::move(server.error())));

    std::string scope(agent ? agent_scope : person_scope);
    if (const auto asked = flag_value(flags, "scope")) scope = *asked;
    std::string client_id(person_client);
    if (agent) {
      if (auto remembered = invocation.settings.agent_client(issuer->text())) {
        client_id = std::move(*remembered);
      } else {
        auto registered = co_await quenlor::login::register_client(*server, agent_client_name);
        if (!registered) co_return std::unexpected(to_failure(std::move(registered.error())));
        client_id = std::move(*registered);
        if (auto remembered_now = remember_client(invocation, *issuer, client_id); !remembered_now) {
          co_return std::unexpected(std::move(remembered_now.error()));
        }
      }
    }
    std::vector<std::pair<std::string, std::string>> extra_pairs;
    const std::string name = device_name(invocation);
    if (!agent) extra_pairs.emplace_back("device_name", name);
    const SignInFlow flow = choose_flow(invocation, who, server->metadata);

    const SignInContext context{
        .who = who,
        .resource = resource,
        .server = std::move(*server),
        .scope = std::move(scope),
        .client_id = std::move(client_id),
        .extra_pairs = std::move(extra_pairs),
        .flow = flow,
        .timers = timers,
    };
    auto tokens = co_await run_flow(invocation, context);
    if (!tokens) co_return std::unexpected(std::move(tokens.error()));
    auto made = quenlor::login::credential(who, context.server.metadata, resource, context.client_id,
                                           std::move(*tokens), platform::unix_seconds(*timers.clock));
    if (!made) co_return std::unexpected(to_failure(std::move(made.error())));
    credential.emplace(std::move(*made));
  }

  // Keep it, and record where. Once the interrupt has come, nothing is stored; when it comes
  // during the store's save, a save that answered is taken back (by `record_sign_in`), and one
  // that it left behind may still land.
  if (auto going_on = unless_interrupted(invocation.runtime); !going_on) {
    co_return std::unexpected(std::move(going_on.error()));
  }
  auto session = Session::sign_in(*store, *key, std::move(*credential));
  if (!session) {
    if (auto going_on = unless_interrupted(invocation.runtime); !going_on) {
      co_return std::unexpected(std::move(going_on.error()));
    }
    co_return std::unexpected(to_failure(std::move(session.error())));
  }
  if (*store_kind != StoreKind::ephemeral) {
    if (auto recorded = record_sign_in(invocation, *key, *store_kind, who); !recorded) {
      co_return std::unexpected(std::move(recorded.error()));
    }
  } else if (auto going_on = unless_interrupted(invocation.runtime); !going_on) {
    co_return std::unexpected(std::move(going_on.error()));
  }

  const Credential stored = (*session)->credential();
  std::expected<void, Failure> printed;
  if (invocation.output.mode.format != Format::table) {
    const boost::json::value result =
        login_result(stored, key->profile(), *store_kind, elapsed_ms(*timers.clock, started));
    printed = emit_result(invocation.output, Payload::record(result));
  } else {
    printed =
        print_stdout(invocation.output, login_text(stored, key->profile(), *store_kind, invocation.settings.dir));
  }
  co_return help::finished(std::move(printed));
}

std::string device_name(const Invocation& invocation) { return device_name_from(invocation.env, host_name_file); }

std::string device_name_from(const Env& env, const std::filesystem::path& host_name_file) {
  std::string raw = "this computer";
  bool found = false;
  for (const char* variable : {"QUENLOR_DEVICE_NAME", "COMPUTERNAME", "HOSTNAME"}) {
    if (auto value = non_empty_var(env, variable)) {
      raw = std::move(*value);
      found = true;
      break;
    }
  }
  if (!found) {
    if (auto file = platform::read_text_file(host_name_file); file && *file) raw = std::move(**file);
  }

  std::string name;
  const std::string_view trimmed = unicode::trim(raw);
  for (std::size_t i = 0; i < trimmed.size();) {
    const unicode::Decoded d = unicode::decode(trimmed, i);
    if (!unicode::is_control(d.cp)) name.append(trimmed.substr(i, d.length));
    i += d.length;
  }
  return std::string(unicode::first_scalars(name, longest_device_name));
}

Failure token_read_failure(const platform::IoError& error) {
  return Failure("INVALID_INPUT", fmt::format("Couldn't read the token from stdin: {}", error.text()));
}

boost::json::value login_result(const Credential& credential, std::string_view profile, StoreKind store,
                                std::uint64_t elapsed_ms) {
  boost::json::object result;
  result["status"] = "signed_in";
  result["issuer"] = credential.issuer().text();
  result["profile"] = profile;
  result["kind"] = to_text(credential.kind());
  result["store"] = store.text();
  result["scope"] = scope_text(credential);
  if (const auto expires_at = credential.expires_at()) {
    result["expires_at"] = *expires_at;
  } else {
    result["expires_at"] = nullptr;
  }
  result["elapsed_ms"] = elapsed_ms;
  return result;
}

std::string login_text(const Credential& credential, std::string_view profile, StoreKind store,
                       const std::filesystem::path& settings_folder) {
  const bool agent = credential.kind() == CredentialKind::agent;
  std::string place;
  switch (store) {
    case StoreKind::keyring:
      place = "in the system keychain";
      break;
    case StoreKind::file:
      place = fmt::format("in a file only you can read, in {}", shown_path(settings_folder));
      break;
    case StoreKind::ephemeral:
      place = "in memory only, for this command";
      break;
  }
  std::string text = fmt::format("Signed in {} to {} (profile {}). Kept {}.", agent ? "an agent" : "you",
                                 credential.issuer().text(), profile, place);
  if (agent) text += "\nThe agent acts under its own access: Quenlor's rules and approvals apply to it.";
  return text + '\n';
}

}  // namespace quenlor::cli::auth
