#include "cli/auth/loopback.h"

#include <array>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "auth/form.h"
#include "unicode/utf8.h"

namespace quenlor::cli::auth {

namespace {

using platform::LoopbackConnection;
using platform::LoopbackListener;
using platform::Sleeper;
using platform::Task;

// The request line of a connection (the text before its first CR LF), or none when the peer
// closes, fails or stays silent for the read limit first, or fills the buffer without one.
Task<std::optional<std::string>> read_request_line(LoopbackConnection& connection, Sleeper& sleeper) {
  // Fixed room: a request line longer than `request_buffer_size` bytes is never found.
  std::array<char, request_buffer_size> buffer{};
  std::size_t filled = 0;
  while (true) {
    const std::span<char> room = std::span(buffer).subspan(filled);
    // The read limit restarts on every read, so it bounds each silence, not the whole line.
    auto read = co_await platform::race(connection.read_some(room),
                                        sleeper.sleep(std::chrono::milliseconds(callback_read_limit)));
    if (read.index() == 1) co_return std::nullopt;
    const auto& got = std::get<0>(read);
    if (!got || *got == 0) co_return std::nullopt;
    filled += *got;
    // The whole filled prefix is converted and searched again on each pass, so a CR LF split
    // across two reads is still found.
    const std::string text = unicode::lossy_utf8(std::string_view(buffer.data(), filled));
    if (const auto end = text.find("\r\n"); end != std::string::npos) {
      co_return text.substr(0, end);
    }
    // The full buffer with no CR LF ends here; the test sends exactly `request_buffer_size` bytes
    // of 'G' for this case.
    if (filled == buffer.size()) co_return std::nullopt;
  }
}

// Accepts and answers connections until one matches; returns its target.
Task<std::string> serve(LoopbackListener& listener, const std::string& state, Sleeper& sleeper) {
  // Only the outer race in `wait_for_callback` stops this loop when no match comes.
  while (true) {
    auto accepted = co_await listener.accept();
    if (!accepted) {
      // The pause keeps a failing accept from spinning.
      co_await sleeper.sleep(accept_retry_pause);
      continue;
    }
    LoopbackConnection connection = std::move(*accepted);
    std::optional<std::string> target;
    if (const auto line = co_await read_request_line(connection, sleeper)) {
      if (const auto matched = matching_target(*line, state)) target.emplace(*matched);
    }
    // The browser gets its answer before the callback is examined; a browser that went away
    // meanwhile is no concern of the sign-in.
    (void)co_await connection.write_all(loopback_answer(target.has_value()));
    connection.shutdown_send();
    if (target) co_return std::move(*target);
  }
}

}  // namespace

std::expected<Loopback, AuthError> bind_loopback(platform::Runtime& runtime) {
  // Port 0 asks the system for any free port, so the real port must be read back afterwards.
  constexpr std::uint16_t asked = 0;
  auto listener = LoopbackListener::bind(runtime, asked);
  if (!listener) {
    return std::unexpected(AuthError(
        AuthError::Invalid{"sign-in listener", fmt::format("127.0.0.1:{}: {}", asked, listener.error())}));
  }
  const std::uint16_t port = listener->port();
  return Loopback{std::move(*listener), port};
}

Task<std::expected<std::string, AuthError>> wait_for_callback(LoopbackListener listener, std::uint16_t port,
                                                              std::string state, Sleeper& sleeper) {
  auto outcome = co_await platform::race(serve(listener, state, sleeper),
                                         sleeper.sleep(std::chrono::milliseconds(callback_wait_limit)));
  if (outcome.index() == 1) co_return std::unexpected(AuthError(AuthError::TimedOut{}));
  co_return fmt::format("http://127.0.0.1:{}{}", port, std::get<0>(outcome));
}

std::optional<std::string_view> matching_target(std::string_view request_line, std::string_view state) {
  constexpr std::string_view method = "GET ";
  if (!request_line.starts_with(method)) return std::nullopt;
  std::string_view target = request_line.substr(method.size());
  // The target runs to the next space; with two spaces after "GET" it is empty and fails the path
  // check.
  target = target.substr(0, target.find(' '));
  if (target.substr(0, target.find('?')) != callback_path) return std::nullopt;
  // The dummy origin only makes the target parseable as a URL; the comparison is made on the query
  // values that `query_params` returns.
  const auto pairs = quenlor::login::query_params(fmt::format("http://127.0.0.1{}", target));
  for (const auto& [key, value] : pairs) {
    // Any one matching "state" pair is enough, even next to other "state" pairs.
    if (key == "state" && value == state) return target;
  }
  return std::nullopt;
}

std::string loopback_answer(bool matched) {
  const std::string_view status = matched ? "200 OK" : "404 Not Found";
  const std::string_view body = matched ? signed_in_page : std::string_view();
  return fmt::format(
      "HTTP/1.1 {}\r\ncontent-type: text/html; charset=utf-8\r\ncontent-length: {}\r\n"
      "cache-control: no-store\r\nconnection: close\r\n\r\n{}",
      status, body.size(), body);
}

}  // namespace quenlor::cli::auth
