// A raw REST call by method and path.

#include <fmt/format.h>

#include "base/ascii.h"
#include "net/executor.h"
#include "net/rest/rest.h"

namespace quenlor::net {

platform::Task<std::expected<boost::json::value, Failure>> Executor::call_path(
    std::string_view method, std::string_view path, const std::vector<NameValue>& query,
    const std::vector<NameValue>& headers, const std::optional<boost::json::value>& body) {
  // Raw paths are refused on the mcp channel before the method or path is even looked at.
  if (session_->channel() == Channel::mcp) {
    co_return std::unexpected(
        Failure("UNKNOWN_COMMAND", "`quenlor api` is for a person's or a service's sign-in."));
  }
  const std::string upper = base::ascii_upper(method);
  if (path.empty() || !path.starts_with('/') || path.find("://") != std::string_view::npos) {
    co_return std::unexpected(
        Failure("INVALID_INPUT", fmt::format("{} is not an /api/v1 path (start it with /).", path)));
  }
  // After upper-casing, "get" counts as GET; the same flag decides both resending and whether read
  // marks a 5xx as possibly having run.
  const bool safe = upper == "GET" || upper == "HEAD";
  auto answer = co_await rest::send(*this, upper, path, query, headers, body, safe);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  co_return rest::read(*answer, safe);
}

}  // namespace quenlor::net
