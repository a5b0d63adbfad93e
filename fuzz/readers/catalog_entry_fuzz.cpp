// The catalog's entries: an operation's compact entry and its agent facts, read from text and
// from a tree, and an entry of the service's live agent catalog learned over the built-in one.
#include "json/parse.h"
#include "json/writer.h"
#include "harness.h"
#include "ops/catalog.h"
#include "ops/registry.h"

namespace quenlor::fuzz {

namespace {

// An operation's compact form reads back as the same operation.
void check_round_trip(const ops::Operation& operation) {
  const auto again = ops::Operation::from_json(json::to_text(operation.to_value()));
  check(again.has_value(), "an operation's compact form reads");
  check(**again == operation, "an operation's compact form reads back as the same operation");
}

}  // namespace

void read_one(std::string_view input) {
  if (const auto operation = ops::Operation::from_json(input)) check_round_trip(**operation);
  if (const auto entry = ops::AgentEntry::from_json(input)) {
    const auto again = ops::AgentEntry::from_json(json::to_text(entry->to_value()));
    check(again.has_value() && *again == *entry, "agent facts read back as the same facts");
  }

  const auto tree = json::parse(input);
  if (!tree) return;
  if (const auto operation = ops::Operation::from_json(*tree)) check_round_trip(**operation);
  (void)ops::AgentEntry::from_json(*tree);

  ops::Catalog catalog(ops::Registry::builtin());
  const auto learned = catalog.learn(*tree);
  if (!learned) return;
  check(*learned != nullptr, "a learned entry is an operation");
  check(catalog.get((*learned)->id) == *learned, "the catalog answers with what it learned");
  check_round_trip(**learned);
}

}  // namespace quenlor::fuzz
