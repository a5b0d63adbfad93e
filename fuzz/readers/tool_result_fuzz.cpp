// What a catalog tool's result comes to: a value, a pending approval or the service's failure.
#include "harness.h"
#include "output/failure_forms.h"
#include "json/parse.h"
#include "net/mcp/interpret.h"

namespace quenlor::fuzz {

void read_one(std::string_view input) {
  const auto tree = json::parse(input);
  if (!tree) return;
  (void)net::mcp::is_error(*tree);
  const auto outcome = net::mcp::interpret(*tree, "clients.getClient");
  if (!outcome) {
    (void)failure_text(outcome.error());
    (void)failure_json(outcome.error());
  }
}

}  // namespace quenlor::fuzz
