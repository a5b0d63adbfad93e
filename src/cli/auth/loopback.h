#pragma once
// The loopback listener of a browser sign-in: the sign-in server sends the browser back to
// http://127.0.0.1:{port}/oauth/callback with the code, and this listener answers the browser
// with a short page and hands the address over.
//
// Every connection gets one answer and is closed: the page when its request is a GET of the
// callback path carrying this sign-in's state, an empty 404 otherwise (a favicon request, a
// probe, a stale tab of another sign-in), after which the listener waits for the next one.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "auth/auth_error.h"
#include "platform/runtime.h"
#include "platform/runtime_clock.h"
#include "platform/runtime_tcp.h"

namespace quenlor::cli::auth {

// The path the browser is sent back to.
inline constexpr std::string_view callback_path = "/oauth/callback";

// The page the browser shows once the sign-in came back (284 bytes, no final line break).
inline constexpr std::string_view signed_in_page =
    "<!doctype html><meta charset=utf-8><title>Quenlor</title><body style=\"font:16px "
    "system-ui,sans-serif;margin:15vh auto;max-width:28rem;padding:0 1rem\"><h1 "
    "style=\"font-size:1.25rem\">You're signed in to the Quenlor terminal</h1><p>You can close "
    "this tab and go back to your terminal.</p>";

// Time limits of the wait: all of it, each read from a connection, the pause after a failed
// accept.
inline constexpr std::chrono::seconds callback_wait_limit{300};
inline constexpr std::chrono::seconds callback_read_limit{10};
inline constexpr std::chrono::milliseconds accept_retry_pause{50};

// Bytes of a request kept for finding its request line.
inline constexpr std::size_t request_buffer_size = 8192;

struct Loopback {
  platform::LoopbackListener listener;
  std::uint16_t port = 0;
};

// A listener on 127.0.0.1 at a port the system picks. A failed bind is `AuthError::Invalid` for
// the field "sign-in listener" with "127.0.0.1:0: {reason}".
std::expected<Loopback, AuthError> bind_loopback(platform::Runtime& runtime);

// Answers connections until one carries the callback with `state`, then closes the listener and
// returns "http://127.0.0.1:{port}{target}". `AuthError::TimedOut` when none came within
// `callback_wait_limit`. Waits go through `sleeper`.
platform::Task<std::expected<std::string, AuthError>> wait_for_callback(platform::LoopbackListener listener,
                                                                        std::uint16_t port, std::string state,
                                                                        platform::Sleeper& sleeper);

// Whether a request line is "GET " and a target whose path is exactly the callback path and
// whose query has a "state" pair equal to `state`. On a match, the target.
std::optional<std::string_view> matching_target(std::string_view request_line, std::string_view state);

// The whole answer written to a connection: 200 with the page, or 404 with no body.
std::string loopback_answer(bool matched);

}  // namespace quenlor::cli::auth
