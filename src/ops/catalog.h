#pragma once
// One command's view of the operations: the built-in registry, plus the operations that the
// command learned from the service's live agent catalog. A learned operation takes the place of
// the built-in one of the same id for the rest of the command; nothing is written to disk.

#include <expected>
#include <functional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/json/value.hpp>

#include "ops/operation.h"
#include "ops/registry.h"

namespace quenlor::ops {

class Catalog {
public:
  // An empty catalog over the registry, which must outlive it.
  explicit Catalog(const Registry& registry) : registry_(registry) {}

  // The learned operation with exactly this id, else the built-in one; empty when neither exists.
  SharedOperation get(std::string_view id) const;

  // Takes in one entry of the service's live agent catalog (`CatalogDescription`), and returns
  // the operation to use from now on: the one already known when its revision is current, else
  // a new one built from the description and merged with what was known of it. A failed learn
  // returns its error text and leaves the catalog unchanged.
  std::expected<SharedOperation, std::string> learn(const boost::json::value& description);

private:
  struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
  };

  SharedOperation find_learned(std::string_view id) const;

  const Registry& registry_;
  // Guards `learned_` only. A lookup holds the read side across its registry lookup too.
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, SharedOperation, IdHash, std::equal_to<>> learned_;
};

}  // namespace quenlor::ops
