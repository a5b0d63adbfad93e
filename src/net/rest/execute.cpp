// A catalog operation over REST.

#include <fmt/format.h>

#include "net/executor.h"
#include "net/header.h"
#include "net/replay.h"
#include "net/rest/rest.h"
#include "ops/input_problem.h"

namespace quenlor::net::rest {

platform::Task<std::expected<Outcome, Failure>> execute(Executor& executor, const ops::Operation& op,
                                                        const Request& request,
                                                        const std::optional<std::string>& key) {
  // An operation with no method or no path has no REST route, so it fails as UNKNOWN_COMMAND
  // before its input is touched.
  if (op.method == ops::Method::unknown || op.path.empty()) {
    co_return std::unexpected(Failure(
        "UNKNOWN_COMMAND",
        fmt::format("{} has no /api/v1 route in this version; it runs only for agent sign-ins.", op.id)));
  }
  auto parts = op.http_parts(request.input);
  if (!parts) co_return std::unexpected(ops::to_failure(std::move(parts.error())));

  // Header parameters from the input come first, then the call's own headers, and the idempotency
  // key, when given, always goes last.
  std::vector<NameValue> headers = std::move(parts->headers);
  headers.insert(headers.end(), request.headers.begin(), request.headers.end());
  const SecretHeadersWipe wipe_copies(headers);
  if (key) headers.emplace_back("Idempotency-Key", *key);

  // A write carrying a key to a service that replays keys may be resent; without a key it may not,
  // and a 5xx then reads as possibly having run.
  const bool safe = safe_to_repeat(op, key.has_value());
  auto answer = co_await send(executor, ops::word(op.method), parts->path, parts->query, headers, parts->body, safe);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  // Only a 2xx answer is tried as list text; when take declines the body, it falls through to read
  // and is parsed as JSON.
  if (request.list_as_text && answer->status >= 200 && answer->status <= 299) {
    if (auto list = json::ListText::take(answer->body)) co_return Outcome(std::move(*list));
  }
  auto value = read(*answer, safe);
  if (!value) co_return std::unexpected(std::move(value.error()));
  co_return Outcome(std::move(*value));
}

}  // namespace quenlor::net::rest
