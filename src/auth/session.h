#pragma once
// The signed-in state of one command: the key of the sign-in (issuer and profile), the store it
// came from, and the current credential with its refresh generation.
//
// A token refresh runs in three stages so that the blocking half stays off the async thread and
// two processes sharing a stored sign-in never spend the same refresh token:
//   1. `refresh_request` (blocking) takes the store's refresh lock for the profile, re-reads the
//      stored credential and adopts a rotation another process made meanwhile; otherwise it
//      prepares the form to post, and the prepared request keeps the lock;
//   2. the caller posts that form to the token endpoint;
//   3. `complete_refresh` checks the answer, puts the new tokens in the session and saves them,
//      while the lock is still held; dropping the request afterwards releases the lock.
//
// Locks are taken in one order: the caller's own refresh lock, then the store's refresh lock,
// then the session's mutex. The mutex guards the credential and the generation. It is never held
// while waiting for the refresh lock or while reading the store. It is held for short reads and
// updates, and by `complete_refresh` from putting the new tokens in the session until the store
// has saved them (a blocking write): meanwhile every other use of the session waits.
//
// A session is shared by reference count between the command's async thread and the thread
// that runs `refresh_request`. Every credential or token it hands out is an independent copy.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "auth/auth_error.h"
#include "auth/channel.h"
#include "auth/credential.h"
#include "auth/profile.h"
#include "auth/refresh_lock.h"
#include "auth/secret_text.h"
#include "auth/store.h"

namespace quenlor {

// A prepared token refresh. Dropping it wipes the form and releases the refresh lock.
struct RefreshRequest {
  std::string token_endpoint;  // where the form is posted
  // "grant_type=refresh_token&refresh_token=...&client_id=...&resource=...", values form-encoded.
  SecretText form;
  std::uint64_t generation = 0;     // the session's generation when the request was made
  std::optional<RefreshLock> lock;  // none for a store without a lock, or no store
};

class Session {
  struct Made {  // only the makers below construct a session
    explicit Made() = default;
  };

public:
  using Shared = std::shared_ptr<Session>;

  // The session of the credential stored under `key`. Nothing stored is
  // `AuthError::SignedOut` (not signed in); a stored credential of another issuer is dropped and
  // gives `AuthError::SignedOut` (unreadable). Expiry and kind are not checked. Blocks on the
  // store.
  static std::expected<Shared, AuthError> load(std::shared_ptr<Store> store, ProfileKey key);

  // Saves `credential` under `key` and returns its session. A credential of another issuer than
  // the key's is `AuthError::Invalid` for the field "credential", and nothing is saved. Blocks on
  // the store.
  static std::expected<Shared, AuthError> sign_in(std::shared_ptr<Store> store, ProfileKey key,
                                                  Credential credential);

  // The session of a service token given in the environment: a service credential for the
  // service's REST API, under the profile "env", with no store. It is never saved and cannot be
  // renewed. A token that is not a bearer token is `AuthError::Invalid` for the field "token".
  static std::expected<Shared, AuthError> from_token(Issuer service, SecretText token);

  Session(Made, ProfileKey key, std::shared_ptr<Store> store, Credential credential);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const ProfileKey& key() const noexcept { return key_; }
  // The store the sign-in came from; none for a token from the environment.
  const std::shared_ptr<Store>& store() const noexcept { return store_; }

  // An independent copy of the current credential.
  Credential credential() const;
  CredentialKind kind() const;
  // MCP for an agent's credential, REST for a person's or a service's.
  Channel channel() const;
  // How many times the credential was replaced by a refresh or an adopted rotation.
  std::uint64_t generation() const;

  // A copy of the current access token when the credential may be sent to `url`, else nothing.
  // Asked before every attempt, so an attempt after a renewal carries the new token.
  std::optional<SecretText> bearer_for(std::string_view url) const;

  // Whether the access token ends within 60 s of `now` (Unix seconds). A credential without an
  // expiry never needs renewing in advance.
  bool needs_refresh(std::uint64_t now) const;

  // Prepares a refresh (stage 1). Blocks while it takes the store's refresh lock and re-reads the
  // stored credential: run it off the async thread. Nothing means that no request is needed:
  // another process had already renewed the sign-in and the session now holds that credential.
  std::expected<std::optional<RefreshRequest>, AuthError> refresh_request();

  // Applies the token endpoint's answer to `request` (stage 3) with `now` in Unix seconds: the
  // new tokens replace the current ones and are saved to the store. An answer to a request made
  // before another renewal is dropped. Refused sign-ins, error answers, unreadable answers and an
  // answer that does not rotate the refresh token are errors that leave the session unchanged. A
  // failing save is returned, but the session keeps the new tokens. `request` is left to the
  // caller, which drops it afterwards to release the lock.
  std::expected<void, AuthError> complete_refresh(const RefreshRequest& request, std::uint16_t status,
                                                  std::string_view body, std::uint64_t now);

private:
  std::unique_lock<std::mutex> lock_state() const { return std::unique_lock(mutex_); }
  std::unexpected<AuthError> signed_out(SignedOutReason reason) const;

  const ProfileKey key_;
  const std::shared_ptr<Store> store_;  // none for a token from the environment

  mutable std::mutex mutex_;
  Credential credential_;         // guarded by mutex_
  std::uint64_t generation_ = 0;  // guarded by mutex_
};

}  // namespace quenlor
