#pragma once
// Tests only: the caller's side of a token refresh, as the service transport drives it. The
// store side runs on the runtime's blocking pool, the form is posted to the token endpoint on
// the async thread, the answer goes to `Session::complete_refresh`, and the prepared request
// (with the refresh lock) is dropped last.

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

#include "auth/session.h"
#include "platform/http_client.h"
#include "platform/runtime.h"
#include "platform/runtime_clock.h"

namespace quenlor::test {

enum class Refreshed { posted, adopted };

inline std::uint64_t unix_now() { return platform::unix_seconds(platform::SystemClock{}); }

inline platform::Task<std::expected<Refreshed, AuthError>> refresh(
    platform::Runtime& runtime, const platform::HttpClient& http, Session::Shared session) {
  // Named, not a temporary in the co_await operand: g++ 12 destroys those twice.
  auto prepare = [session] { return session->refresh_request(); };
  auto prepared = co_await runtime.run_blocking(std::move(prepare));
  if (!prepared) co_return std::unexpected(AuthError(AuthError::Unexpected{prepared.error()}));
  if (!*prepared) co_return std::unexpected(std::move(prepared->error()));
  if (!**prepared) co_return Refreshed::adopted;
  const RefreshRequest request = std::move(***prepared);

  platform::HttpRequest post("POST", request.token_endpoint);
  post.header("content-type", "application/x-www-form-urlencoded");
  post.header("accept", "application/json");
  post.body.assign(request.form.expose());  // wiped with the request
  auto answer = co_await http.send(std::move(post));
  if (!answer) co_return std::unexpected(AuthError(AuthError::Unreachable{answer.error().text}));
  auto completed = session->complete_refresh(request, answer->status, answer->body, unix_now());
  if (!completed) co_return std::unexpected(std::move(completed.error()));
  co_return Refreshed::posted;
}

}  // namespace quenlor::test
