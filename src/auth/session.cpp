#include "auth/session.h"

#include <fmt/format.h>

#include <utility>

#include "auth/answer.h"
#include "auth/authorization.h"
#include "auth/form.h"
#include "auth/token_response.h"
#include "auth/url.h"

namespace quenlor {

namespace {

// How long before its end an access token is renewed.
constexpr std::uint64_t refresh_margin = 60;

// Equal when both are absent, or both present with the same bytes.
bool same_refresh_token(const std::optional<SecretText>& a, const std::optional<SecretText>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

bool has_refresh_data(const Credential& credential) {
  return credential.refresh_token() && credential.token_endpoint() && credential.client_id();
}

// Why the token endpoint refused a refresh, from a status outside 2xx.
AuthError refusal(const std::string& profile, std::uint16_t status, std::string_view body) {
  const auto code = login::token_error(body);
  if (!code) return AuthError::Unexpected{fmt::format("token endpoint answered HTTP {}", status)};
  if (*code == "invalid_grant" || *code == "invalid_client" || *code == "unauthorized_client") {
    return AuthError::SignedOut{profile, SignedOutReason::ended};
  }
  return AuthError::Unexpected{fmt::format("token endpoint error {} (HTTP {})", *code, status)};
}

}  // namespace

Session::Session(Made, ProfileKey key, std::shared_ptr<Store> store, Credential credential)
    : key_(std::move(key)), store_(std::move(store)), credential_(std::move(credential)) {}

std::unexpected<AuthError> Session::signed_out(SignedOutReason reason) const {
  return std::unexpected(AuthError(AuthError::SignedOut{key_.profile(), reason}));
}

std::expected<Session::Shared, AuthError> Session::load(std::shared_ptr<Store> store, ProfileKey key) {
  auto stored = store->load(key);
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (!*stored) {
    return std::unexpected(AuthError(AuthError::SignedOut{key.profile(), SignedOutReason::not_signed_in}));
  }
  if ((*stored)->issuer() != key.issuer()) {
    return std::unexpected(AuthError(AuthError::SignedOut{key.profile(), SignedOutReason::unreadable}));
  }
  return std::make_shared<Session>(Made{}, std::move(key), std::move(store), std::move(**stored));
}

std::expected<Session::Shared, AuthError> Session::sign_in(std::shared_ptr<Store> store, ProfileKey key,
                                                           Credential credential) {
  if (credential.issuer() != key.issuer()) {
    return std::unexpected(AuthError(AuthError::Invalid{"credential", "minted by a different issuer"}));
  }
  if (auto saved = store->save(key, credential); !saved) {
    return std::unexpected(std::move(saved.error()));
  }
  return std::make_shared<Session>(Made{}, std::move(key), std::move(store), std::move(credential));
}

std::expected<Session::Shared, AuthError> Session::from_token(Issuer service, SecretText token) {
  const std::string resource = login::resource_for(service, Channel::rest);
  auto credential = Credential::create(CredentialKind::service, service, resource, std::move(token));
  if (!credential) return std::unexpected(std::move(credential.error()));
  auto key = ProfileKey::create(std::move(service), environment_profile);
  if (!key) return std::unexpected(std::move(key.error()));
  return std::make_shared<Session>(Made{}, std::move(*key), nullptr, std::move(*credential));
}

Credential Session::credential() const {
  const auto state = lock_state();
  return credential_.clone();
}

CredentialKind Session::kind() const {
  const auto state = lock_state();
  return credential_.kind();
}

Channel Session::channel() const { return kind() == CredentialKind::agent ? Channel::mcp : Channel::rest; }

std::uint64_t Session::generation() const {
  const auto state = lock_state();
  return generation_;
}

std::optional<SecretText> Session::bearer_for(std::string_view url) const {
  const auto state = lock_state();
  if (!credential_.may_send_to(url)) return std::nullopt;
  return credential_.access_token().clone();
}

bool Session::needs_refresh(std::uint64_t now) const {
  const auto state = lock_state();
  const auto expires_at = credential_.expires_at();
  return expires_at && *expires_at <= credential::time_after(now, refresh_margin);
}

std::expected<std::optional<RefreshRequest>, AuthError> Session::refresh_request() {
  // A credential that cannot be renewed fails before the store is touched.
  {
    const auto state = lock_state();
    if (!has_refresh_data(credential_)) return signed_out(SignedOutReason::expired);
  }

  // Wait for the profile's refresh lock without the mutex: another process may hold it for as
  // long as its own refresh takes.
  std::optional<RefreshLock> lock;
  if (store_) {
    auto taken = store_->refresh_lock(key_);
    if (!taken) return std::unexpected(std::move(taken.error()));
    lock = std::move(*taken);
  }

  if (lock) {
    // With the lock held, the stored credential is the latest: a process that renewed the
    // sign-in while this one waited has saved its rotation before it let go.
    auto stored = store_->load(key_);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (!*stored || (*stored)->issuer() != key_.issuer()) {
      return signed_out(SignedOutReason::not_signed_in);
    }
    const auto state = lock_state();
    if (!same_refresh_token((*stored)->refresh_token(), credential_.refresh_token())) {
      // Its refresh token is spent; take the renewed credential instead of posting it again.
      credential_ = std::move(**stored);
      ++generation_;
      return std::nullopt;
    }
  }

  RefreshRequest request;
  {
    const auto state = lock_state();
    if (!has_refresh_data(credential_)) return signed_out(SignedOutReason::expired);
    request.token_endpoint = *credential_.token_endpoint();
    login::pair(request.form, "grant_type", "refresh_token");
    login::pair(request.form, "refresh_token", credential_.refresh_token()->expose());
    login::pair(request.form, "client_id", *credential_.client_id());
    login::pair(request.form, "resource", credential_.resource());
    request.generation = generation_;
  }
  if (!credential::is_safe_endpoint(request.token_endpoint)) {
    request.form.clear();
    return std::unexpected(AuthError(AuthError::Invalid{
        "token endpoint", fmt::format("{}: a refresh token is only sent over https (or http on this computer)",
                                      request.token_endpoint)}));
  }
  request.lock = std::move(lock);
  return request;
}

std::expected<void, AuthError> Session::complete_refresh(const RefreshRequest& request, std::uint16_t status,
                                                         std::string_view body, std::uint64_t now) {
  if (!login::is_success(status)) {
    return std::unexpected(refusal(key_.profile(), status, body));
  }
  auto answer = TokenResponse::parse(body);
  if (!answer) return std::unexpected(std::move(answer.error()));
  // Taken as it is into every later request's authorization header: one that can't go there is
  // the server's fault, and the session keeps the token it has.
  if (!credential::is_bearer_token(answer->access_token.expose())) {
    return std::unexpected(
        AuthError(AuthError::Unexpected{"the new access token can't be sent back in a request"}));
  }

  const auto state = lock_state();
  // Another renewal replaced the credential since the request was made; its tokens are newer.
  if (generation_ != request.generation) return {};

  const auto& current = credential_.refresh_token();
  if (!answer->refresh_token || (current && *answer->refresh_token == *current)) {
    return std::unexpected(AuthError(AuthError::Unexpected{"the refresh token was not rotated"}));
  }
  Credential renewed =
      credential_.clone().with_tokens(std::move(answer->access_token), std::move(*answer->refresh_token));
  renewed.set_expires_at(credential::time_after(now, answer->expires_in));
  if (answer->scope) renewed.set_scope(credential::split_scope(*answer->scope));
  credential_ = std::move(renewed);
  ++generation_;

  if (store_) {
    if (auto saved = store_->save(key_, credential_); !saved) {
      return std::unexpected(std::move(saved.error()));
    }
  }
  return {};
}

}  // namespace quenlor
