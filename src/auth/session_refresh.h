#pragma once
// A token refresh from beginning to end, as the command's transport runs it while it holds its
// own refresh lock: stage 1 of `Session` (the store's refresh lock and the re-read) on a thread
// of the runtime's blocking pool, the form posted to the token endpoint on a connection of its
// own, and stage 3 applied to the answer, which is wiped afterwards. The prepared request, and
// with it the store's refresh lock, is dropped last, so the lock is held across the post.

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "auth/auth_error.h"
#include "auth/session.h"
#include "platform/http_client.h"
#include "platform/http_message.h"
#include "platform/runtime.h"
#include "platform/runtime_clock.h"

namespace quenlor {

// How a refresh that went well ended: this process spent the refresh token, or it took the
// rotation that another process had stored meanwhile, without a request.
enum class Refreshed { posted, adopted };

// Why a refresh failed. The caller decides what each case means for the person.
struct RefreshFailure {
  // The thread for the store side could not be started; `why` is the runtime's reason.
  struct NotStarted {
    std::string why;
  };
  // The token endpoint answered HTTP 500 or more: the sign-in service is unavailable.
  struct ServiceDown {
    std::uint16_t status = 0;
  };
  // A refusal, an unusable answer, or the store's error, as `Session` reports them; no answer
  // at all (`platform::HttpError`); or one of the two cases above.
  using Case = std::variant<AuthError, platform::HttpError, NotStarted, ServiceDown>;
  Case what;
};

// Refreshes the access token of `session` through `http`; `clock` dates the new token's end.
// The session and its store hold the new tokens afterwards, or the ones another process stored.
platform::Task<std::expected<Refreshed, RefreshFailure>> refresh_session(platform::Runtime& runtime,
                                                                         const platform::HttpClient& http,
                                                                         Session::Shared session,
                                                                         const platform::Clock& clock);

}  // namespace quenlor
