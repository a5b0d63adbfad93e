#include "ops/catalog.h"

#include <cstdint>
#include <mutex>
#include <utility>

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "ops/compact.h"

namespace quenlor::ops {
namespace {

// An operation whose agent revision satisfies `fits(revision)`; operations without agent facts
// never do. Revisions are compared as unsigned 64-bit numbers.
template <class Fits>
bool agent_revision_fits(const SharedOperation& operation, Fits fits) {
  return operation && operation->agent && fits(std::uint64_t{operation->agent->rev});
}

// The REST route of a known operation: its method word and path, or no method when it has no
// usable route.
std::pair<std::string_view, std::string_view> route_of(const Operation& known) {
  const bool routed = known.method != Method::unknown && !known.path.empty();
  return {routed ? word(known.method) : std::string_view(), known.path};
}

// Merges what the client knew of an operation into the compact form built from its fresh
// description: without an input schema the description says nothing about the texts and the
// input, so those stay as known; agent facts that the description leaves out are kept.
void merge_known(boost::json::object& compact, const Operation& known, bool has_input_schema,
                 std::string_view id) {
  boost::json::object base = known.to_value();
  if (has_input_schema) {
    const auto* summary = compact.if_contains("summary");
    if (summary && summary->is_string() && summary->get_string() == id) {
      compact["summary"] = base["summary"];
    }
  } else {
    for (std::string_view key : {"summary", "about", "params", "body", "page"}) {
      if (const auto* known_value = base.if_contains(key)) {
        compact[key] = *known_value;
      } else {
        compact.stable_erase(key);
      }
    }
  }
  auto* agent = compact.if_contains("agent");
  const auto* known_agent = base.if_contains("agent");
  if (agent && agent->is_object() && known_agent && known_agent->is_object()) {
    for (const auto& [name, fact] : known_agent->get_object()) {
      if (!agent->get_object().contains(name)) agent->get_object().emplace(name, fact);
    }
  }
}

}  // namespace

SharedOperation Catalog::find_learned(std::string_view id) const {
  std::shared_lock lock(mutex_);
  const auto it = learned_.find(id);
  return it == learned_.end() ? nullptr : it->second;
}

SharedOperation Catalog::get(std::string_view id) const {
  std::shared_lock lock(mutex_);
  if (const auto it = learned_.find(id); it != learned_.end()) return it->second;
  return registry_.get(id);
}

std::expected<SharedOperation, std::string> Catalog::learn(const boost::json::value& value) {
  const CatalogDescription description(value);
  const auto id = description.operation_id();
  if (!id) return std::unexpected("the catalog description has no operationId");
  const auto revision = description.revision();
  if (!revision) return std::unexpected(fmt::format("the catalog description of {} has no revision", *id));

  SharedOperation learned = find_learned(*id);
  const SharedOperation known = learned ? learned : registry_.get(*id);
  if (agent_revision_fits(learned, [&](std::uint64_t rev) { return rev >= *revision; })) {
    return learned;
  }
  if (agent_revision_fits(known, [&](std::uint64_t rev) { return rev == *revision; })) {
    return known;
  }

  const auto [method, path] = known ? route_of(*known) : std::pair<std::string_view, std::string_view>();
  boost::json::object compact = compact::operation(description, *id, method, path);
  if (known) merge_known(compact, *known, description.has_input_schema(), *id);

  auto operation = Operation::from_json(boost::json::value(std::move(compact)));
  if (!operation) {
    return std::unexpected(fmt::format("the catalog description of {} can't be read: {}", *id, operation.error()));
  }
  std::unique_lock lock(mutex_);
  learned_.insert_or_assign(std::string(*id), *operation);
  return *operation;
}

}  // namespace quenlor::ops
