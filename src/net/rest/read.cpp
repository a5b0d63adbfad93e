// Reading a REST answer into a value or a failure.

#include <boost/json/monotonic_resource.hpp>

#include "json/parse.h"
#include "json/tree.h"
#include "net/network_failure.h"
#include "net/rest/rest.h"

namespace quenlor::net::rest {

std::expected<boost::json::value, Failure> read(const RawResponse& answer, bool safe) {
  if (answer.status >= 200 && answer.status <= 299) {
    if (answer.body.empty()) return boost::json::value(nullptr);
    // The whole tree in one arena that goes with it: built without an allocation per string,
    // object and array, and freed at once.
    const auto arena = boost::json::make_shared_resource<boost::json::monotonic_resource>();
    boost::json::value value(arena);
    std::string error;
    if (!json::build_tree(answer.body, value, error, arena)) {
      return std::unexpected(protocol_error("Quenlor sent a response that isn't JSON."));
    }
    return value;
  }

  boost::json::value problem = nullptr;
  if (auto parsed = json::parse(answer.body); parsed && parsed->is_object()) problem = std::move(*parsed);
  Failure failure = Failure::from_problem(answer.status, problem);
  if (!failure.request_id) failure.request_id = answer.request_id;
  if (answer.status >= 500 && !safe) mark_may_have_run(failure);
  return std::unexpected(std::move(failure));
}

}  // namespace quenlor::net::rest
