// Writing the catalog records back as compact JSON objects, keys in declared order.

#include <cmath>
#include <cstdint>

#include "ops/agent_entry.h"
#include "ops/operation.h"
#include "ops/param.h"

namespace quenlor::ops {

namespace {

// A bound is always written as a floating-point number (1 becomes 1.0); one that is not finite
// has no JSON form and is written as null.
boost::json::value bound(double value) {
  if (!std::isfinite(value)) return nullptr;
  return value;
}

}  // namespace

boost::json::object Param::to_value() const {
  boost::json::object o;
  o.reserve(13);
  o.emplace("n", name);
  o.emplace("in", word(location));
  o.emplace("t", word(kind));
  if (required) o.emplace("req", true);
  if (nullable) o.emplace("null", true);
  if (!allowed.empty()) o.emplace("enum", boost::json::array(allowed.begin(), allowed.end()));
  if (format) o.emplace("fmt", *format);
  if (min) o.emplace("min", bound(*min));
  if (max) o.emplace("max", bound(*max));
  if (min_len) o.emplace("minLen", bound(*min_len));
  if (max_len) o.emplace("maxLen", bound(*max_len));
  if (def) o.emplace("def", *def);
  if (description) o.emplace("d", *description);
  return o;
}

boost::json::object AgentEntry::to_value() const {
  boost::json::object o;
  o.reserve(8);
  o.emplace("tool", tool);
  o.emplace("rev", std::uint64_t{rev});
  o.emplace("risk", word(risk));
  o.emplace("approval", word(approval));
  if (min_approval) o.emplace("minApproval", word(*min_approval));
  o.emplace("idem", word(idempotency));
  o.emplace("exec", word(exec));
  o.emplace("out", word(out));
  return o;
}

boost::json::object Operation::to_value() const {
  boost::json::object o;
  o.reserve(10);
  o.emplace("id", id);
  o.emplace("summary", summary);
  if (about) o.emplace("about", *about);
  o.emplace("method", word(method));
  o.emplace("path", path);
  o.emplace("class", word(class_));
  o.emplace("page", word(page));
  if (body) o.emplace("body", word(*body));
  boost::json::array list;
  list.reserve(params.size());
  for (const auto& p : params) list.emplace_back(p.to_value());
  o.emplace("params", std::move(list));
  if (agent) o.emplace("agent", agent->to_value());
  return o;
}

}  // namespace quenlor::ops
