// Sending a REST request: the URL from the credential's resource, the path and the query; the
// fixed headers around the caller's; the body written once.

#include <fmt/format.h>

#include "json/writer.h"
#include "net/executor.h"
#include "net/header.h"
#include "net/rest/rest.h"
#include "net/rest/url.h"

namespace quenlor::net::rest {

platform::Task<std::expected<RawResponse, Failure>> send(Executor& executor, std::string_view method,
                                                         std::string_view path, const std::vector<NameValue>& query,
                                                         const std::vector<NameValue>& headers,
                                                         const std::optional<boost::json::value>& body, bool safe) {
  const std::string resource = executor.session().credential().resource();
  auto url = request_url(resource, path, query);
  if (!url) co_return std::unexpected(std::move(url.error()));
  if (!platform::is_method(method)) {
    co_return std::unexpected(Failure("INVALID_INPUT", fmt::format("{} is not an HTTP method.", method)));
  }

  platform::HttpRequest request{std::string(method), std::move(*url)};
  request.header("accept", "application/json");
  for (const auto& [name, value] : headers) {
    // A step-up token is wiped with the request, as the bearer token is.
    if (is_secret_header(name)) {
      request.sensitive_header(name, value);
    } else {
      request.header(name, value);
    }
  }
  if (body) {
    request.header("content-type", "application/json");
    request.body = json::to_text(*body);
  }
  co_return co_await executor.send(std::move(request), safe);
}

}  // namespace quenlor::net::rest
