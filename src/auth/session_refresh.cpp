#include "auth/session_refresh.h"

#include <utility>

#include "base/wipe.h"

namespace quenlor {

namespace {

// Wipes an answer body that may hold tokens when it goes out of scope.
class WipeOnExit {
public:
  explicit WipeOnExit(std::string& text) : text_(text) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() { base::wipe(text_); }

private:
  std::string& text_;
};

std::unexpected<RefreshFailure> failed(RefreshFailure::Case what) {
  return std::unexpected(RefreshFailure{std::move(what)});
}

}  // namespace

platform::Task<std::expected<Refreshed, RefreshFailure>> refresh_session(platform::Runtime& runtime,
                                                                         const platform::HttpClient& http,
                                                                         Session::Shared session,
                                                                         const platform::Clock& clock) {
  // The store side (the profile's lock file, re-reading the stored sign-in) blocks: it runs on a
  // thread of its own, which an interrupted command leaves behind.
  // A named job: g++ 12 destroys a lambda temporary in a co_await operand twice.
  auto prepare = [session] { return session->refresh_request(); };
  auto prepared = co_await runtime.run_blocking(std::move(prepare));
  // An interrupt drops this task while it waits, so this is never a cancellation: the thread
  // could not be started, and the stored sign-in could not be reached.
  if (!prepared) co_return failed(RefreshFailure::NotStarted{std::move(prepared.error())});
  if (!*prepared) co_return failed(std::move(prepared->error()));
  if (!**prepared) co_return Refreshed::adopted;  // another process renewed it
  // Dropped after the answer is wiped: the lock file is held across the post.
  const RefreshRequest request = std::move(***prepared);

  platform::HttpRequest post("POST", request.token_endpoint);
  post.header("content-type", "application/x-www-form-urlencoded");
  post.header("accept", "application/json");
  post.body.assign(request.form.expose());  // the request wipes it
  // On a connection of its own: the post spends the refresh token, so it must not be lost to a
  // pooled connection that the server closes just as it arrives.
  post.repeatable = false;
  post.secret_answer = true;  // the answer carries the new tokens
  auto answer = co_await http.send(std::move(post));
  if (!answer) co_return failed(std::move(answer.error()));
  WipeOnExit wipe_answer(answer->body);
  if (answer->status >= 500) co_return failed(RefreshFailure::ServiceDown{answer->status});
  auto completed = session->complete_refresh(request, answer->status, answer->body, platform::unix_seconds(clock));
  if (!completed) co_return failed(std::move(completed.error()));
  co_return Refreshed::posted;
}

}  // namespace quenlor
