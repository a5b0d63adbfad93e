#include "net/transport.h"

#include <algorithm>

#include <fmt/format.h>

#include "auth/auth_failure.h"
#include "auth/session_refresh.h"
#include "net/header.h"
#include "net/network_failure.h"
#include "platform/http_url.h"

namespace quenlor::net {

namespace {

using platform::HttpFailure;

Failure not_for_this_sign_in(std::string_view url) {
  return Failure("AUTHENTICATION_REQUIRED",
                 fmt::format("The saved sign-in is not for {}. Run `quenlor auth login` for that server.", url));
}

Failure no_longer_accepted() {
  return Failure("AUTHENTICATION_REQUIRED", "Quenlor no longer accepts this sign-in. Run `quenlor auth login`.");
}

Failure rate_limited(std::uint64_t wait, const platform::HttpResponse& answer) {
  Failure failure("RATE_LIMITED", fmt::format("Quenlor asked for fewer requests. Try again in {} s.", wait));
  failure.retry_after = wait;
  failure.request_id = header(answer, "x-request-id");
  return failure;
}

// A failure to connect never sent anything, so it may be tried again for any call; a time-out
// or a failure on an open connection only for a call that is safe to repeat. A request that
// could not be built, and an answer whose body broke off, are never tried again.
bool may_retry(const platform::HttpError& error, bool safe) {
  if (before_connecting(error)) return true;
  if (!safe) return false;
  return error.kind == HttpFailure::timeout || error.kind == HttpFailure::request;
}

// "Bearer " and the token, in a text that the request wipes when it is done with it.
void add_bearer(platform::HttpRequest& request, const SecretText& token) {
  std::string value;
  value.reserve(7 + token.size());
  value.append("Bearer ").append(token.expose());
  request.sensitive_header("authorization", std::move(value));
}

// A failure of this computer, not of the service or the person: the stored sign-in is read and
// locked on a thread of its own, and none could be started.
Failure refresh_not_started(std::string_view why) {
  return Failure(
      "CREDENTIAL_STORE_UNAVAILABLE",
      fmt::format("The saved sign-in can't be renewed: this computer couldn't start the work ({}).", why));
}

// What a failed token refresh means for the call.
Failure refresh_failure(RefreshFailure failure) {
  struct Visitor {
    Failure operator()(AuthError& error) const { return to_failure(std::move(error)); }
    // The token endpoint is always asked on a connection of its own, so it may be asked again.
    Failure operator()(const platform::HttpError& error) const { return network_failure(error, true); }
    Failure operator()(const RefreshFailure::NotStarted& failure) const {
      return refresh_not_started(failure.why);
    }
    Failure operator()(const RefreshFailure::ServiceDown&) const {
      return Failure("SERVICE_UNAVAILABLE", "Quenlor's sign-in service is unavailable.");
    }
  };
  return std::visit(Visitor{}, failure.what);
}

}  // namespace

std::expected<std::unique_ptr<Transport>, Failure> Transport::open(platform::Runtime& runtime,
                                                                   Session::Shared session, RetryPolicy policy,
                                                                   const platform::Clock* clock,
                                                                   platform::Sleeper* sleeper) {
  platform::HttpClientOptions options;
  options.timeout = policy.timeout;
  auto client = platform::HttpClient::create(runtime, options);
  // The settings are fixed: what fails here is this computer's libcurl, not the call.
  if (!client) return std::unexpected(protocol_error(std::move(client.error())));
  return std::make_unique<Transport>(Made{}, runtime, std::move(*client), std::move(session), policy, clock,
                                     sleeper);
}

Transport::Transport(Made, platform::Runtime& runtime, platform::HttpClient client, Session::Shared session,
                     RetryPolicy policy, const platform::Clock* clock, platform::Sleeper* sleeper)
    : runtime_(runtime),
      policy_(policy),
      client_(std::move(client)),
      session_(std::move(session)),
      refresh_lock_(runtime),
      runtime_sleeper_(runtime),
      clock_(clock != nullptr ? clock : &system_clock_),
      sleeper_(sleeper != nullptr ? sleeper : &runtime_sleeper_) {}

platform::Task<std::expected<RawResponse, Failure>> Transport::send(platform::HttpRequest request, bool safe) {
  // Checks that end the call before anything is sent, a token renewal included. The URL is put
  // in its one normal form here: the text checked against the sign-in is the text sent.
  auto url = platform::normalize_url(request.url);
  if (!url) {
    co_return std::unexpected(Failure("INVALID_INPUT", fmt::format("{} is not a valid URL.", request.url)));
  }
  request.url = std::move(*url);
  for (const platform::HttpHeader& h : request.headers) {
    if (auto refused = refuse_header(h)) co_return std::unexpected(std::move(*refused));
  }
  // A call that is not safe to repeat never goes out on a pooled connection: one that the service
  // closes just as the request arrives would fail it, and nobody could tell whether it ran.
  request.repeatable = safe;

  // Decided once per send, before the first attempt.
  if (session_->needs_refresh(now())) {
    auto renewed = co_await refresh(nullptr);
    if (!renewed) co_return std::unexpected(std::move(renewed.error()));
  }

  std::uint32_t rate_limit_waits = 0;
  std::uint32_t retries = 0;
  bool refreshed = false;
  for (;;) {
    std::optional<SecretText> token = session_->bearer_for(request.url);
    if (!token) co_return std::unexpected(not_for_this_sign_in(request.url));

    platform::HttpRequest attempt = request;
    add_bearer(attempt, *token);
    // A token the person gave was checked when the sign-in was made: one that can't go in a
    // header came from the sign-in server.
    if (!platform::is_header_value(attempt.headers.back().value)) {
      co_return std::unexpected(unsendable_service_value("sign-in token"));
    }

    auto answer = co_await client_.send(std::move(attempt));
    if (!answer) {
      if (may_retry(answer.error(), safe) && retries < policy_.max_retries) {
        co_await backoff(retries);
        continue;
      }
      co_return std::unexpected(network_failure(answer.error(), safe));
    }

    const std::optional<std::uint64_t> asked_wait = retry_after(*answer);
    const std::uint16_t status = answer->status;
    if (status == 401) {
      if (refreshed) co_return std::unexpected(no_longer_accepted());
      refreshed = true;
      auto renewed = co_await refresh(&*token);
      if (!renewed) co_return std::unexpected(std::move(renewed.error()));
      continue;
    }
    if (status == 429) {
      const std::uint64_t wait = asked_wait.value_or(1);
      const auto longest = static_cast<std::uint64_t>(policy_.max_retry_after.count());
      if (rate_limit_waits >= policy_.max_rate_limit_waits || wait > longest) {
        co_return std::unexpected(rate_limited(wait, *answer));
      }
      ++rate_limit_waits;
      co_await pause(std::chrono::seconds(std::max<std::uint64_t>(wait, 1)));
      continue;
    }
    if ((status == 502 || status == 503 || status == 504) && safe && retries < policy_.max_retries) {
      if (asked_wait && *asked_wait <= static_cast<std::uint64_t>(policy_.max_retry_after.count())) {
        ++retries;
        co_await pause(std::chrono::seconds(*asked_wait));
      } else {
        co_await backoff(retries);
      }
      continue;
    }

    RawResponse raw;
    raw.status = status;
    raw.content_type = header(*answer, "content-type").value_or("");
    raw.request_id = header(*answer, "x-request-id");
    raw.body = std::move(answer->body);
    co_return raw;
  }
}

platform::Task<std::expected<void, Failure>> Transport::refresh(const SecretText* token_seen) {
  platform::AsyncMutex::Guard held = co_await refresh_lock_.lock();

  // Another caller may have renewed the token while this one waited.
  if (token_seen != nullptr) {
    if (!(session_->credential().access_token() == *token_seen)) co_return std::expected<void, Failure>();
  } else if (!session_->needs_refresh(now())) {
    co_return std::expected<void, Failure>();
  }

  auto refreshed = co_await refresh_session(runtime_, client_, session_, *clock_);
  // Saving the renewed sign-in held the command's thread (the wait for a keychain call, a file
  // replaced whole); the interrupt that came meanwhile ends the call before anything more is sent.
  if (runtime_.interrupt_heard()) co_return std::unexpected(Failure::stopped());
  if (!refreshed) co_return std::unexpected(refresh_failure(std::move(refreshed.error())));
  co_return std::expected<void, Failure>();
}

platform::Task<void> Transport::pause(std::chrono::milliseconds wait) {
  if (wait.count() > 0) co_await sleeper_->sleep(wait);
}

platform::Task<void> Transport::backoff(std::uint32_t& retries) {
  const std::int64_t factor = retries < 32 ? std::int64_t{1} << retries : 0;
  ++retries;
  co_await pause(policy_.backoff * factor);
}

}  // namespace quenlor::net
