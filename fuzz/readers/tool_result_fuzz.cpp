// What a catalog tool's result comes to: a value, a pending approval or the service's failure.
#include "harness.h"
#include "json/parse.h"
#include "net/mcp/interpret.h"

namespace quenlor::fuzz {

void read_one(std::string_view input) {
  const auto tree = json::parse(input);
  if (!tree) return;
  (void)net::mcp::is_error(*tree);
  const auto outcome = net::mcp::interpret(*tree, "clients.getClient");
  if (!outcome) {
    (void)outcome.error().human();
    (void)outcome.error().to_json();
  }
}

}  // namespace quenlor::fuzz
