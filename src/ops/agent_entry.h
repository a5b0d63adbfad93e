#pragma once
// The agent facts of an operation: how the service's agent catalog names and governs it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "json/record.h"
#include "ops/enums.h"

namespace quenlor::ops {

struct AgentEntry {
  std::string tool{};                              // the tool name in the agent catalog
  std::uint32_t rev = 0;                           // the operation's revision there
  Risk risk = Risk::unknown;                       // risk level
  Approval approval = Approval::unknown;           // approval level of an agent's call
  std::optional<Approval> min_approval{};          // "minApproval": the minimum approval
  Idempotency idempotency = Idempotency::unknown;  // "idem": replay rule for a repeated key
  Exec exec = Exec::unknown;                       // execution mode
  Out out = Out::unknown;                          // output strategy

  static std::expected<AgentEntry, std::string> from_json(std::string_view text);
  static std::expected<AgentEntry, std::string> from_json(const boost::json::value& value);

  // The compact object, keys in declared order ("minApproval" only when present).
  boost::json::object to_value() const;

  static const json::RecordLayout& json_layout();

  // The approval an agent's call needs: `approval`, raised to `min_approval` when that ranks at
  // least as high (allow < confirm < fresh_sign_in = unknown).
  Approval effective_approval() const;
  friend bool operator==(const AgentEntry&, const AgentEntry&) = default;
};

}  // namespace quenlor::ops
