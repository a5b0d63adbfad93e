// The field tables of the catalog records and their readers.

#include <memory>
#include <utility>

#include "ops/agent_entry.h"
#include "ops/command.h"
#include "ops/operation.h"
#include "ops/param.h"

namespace quenlor::ops {

using json::field;
using json::FieldLayout;
using json::Presence;
using json::RecordLayout;

namespace {

// The order of this table is the position of each value in the array form, as the tests'
// 13-element arrays show. Only n, in and t must be present; any other key, when absent, leaves the
// member at its in-class default.
constexpr FieldLayout param_fields[] = {
    field<&Param::name>("n", Presence::required),
    field<&Param::location>("in", Presence::required),
    field<&Param::kind>("t", Presence::required),
    field<&Param::required>("req"),
    field<&Param::nullable>("null"),
    field<&Param::allowed>("enum"),
    field<&Param::format>("fmt"),
    field<&Param::min>("min"),
    field<&Param::max>("max"),
    field<&Param::min_len>("minLen"),
    field<&Param::max_len>("maxLen"),
    field<&Param::def>("def"),
    field<&Param::description>("d"),
};

// Only tool and rev are required; a word that is absent leaves its enum at unknown, and
// min_approval stays empty.
constexpr FieldLayout agent_fields[] = {
    field<&AgentEntry::tool>("tool", Presence::required),
    field<&AgentEntry::rev>("rev", Presence::required),
    field<&AgentEntry::risk>("risk"),
    field<&AgentEntry::approval>("approval"),
    field<&AgentEntry::min_approval>("minApproval"),
    field<&AgentEntry::idempotency>("idem"),
    field<&AgentEntry::exec>("exec"),
    field<&AgentEntry::out>("out"),
};

// An array may stop after params, leaving agent out, as the tests' nine-value arrays show.
constexpr FieldLayout operation_fields[] = {
    field<&Operation::id>("id", Presence::required),
    field<&Operation::summary>("summary", Presence::required),
    field<&Operation::about>("about"),
    field<&Operation::method>("method", Presence::required),
    field<&Operation::path>("path", Presence::required),
    field<&Operation::class_>("class", Presence::required),
    field<&Operation::page>("page", Presence::required),
    field<&Operation::body>("body"),
    field<&Operation::params>("params", Presence::required),
    field<&Operation::agent>("agent"),
};

// args is optional and reads as an empty list when absent.
constexpr FieldLayout command_fields[] = {
    field<&Command::path>("path", Presence::required),
    field<&Command::op>("op", Presence::required),
    field<&Command::args>("args"),
};

// Turns a successful read into a shared pointer to const, so an Operation is built once and then
// shared; the error string passes through untouched.
template <class R>
std::expected<SharedOperation, std::string> shared(std::expected<R, std::string> read) {
  if (!read) return std::unexpected(std::move(read.error()));
  return std::make_shared<const R>(std::move(*read));
}

}  // namespace

const RecordLayout& Param::json_layout() {
  // A function-local constexpr static gives one layout per record type; its name appears in errors
  // such as "expected struct Param".
  static constexpr RecordLayout layout{"Param", param_fields};
  return layout;
}

const RecordLayout& AgentEntry::json_layout() {
  static constexpr RecordLayout layout{"AgentEntry", agent_fields};
  return layout;
}

const RecordLayout& Operation::json_layout() {
  static constexpr RecordLayout layout{"Operation", operation_fields};
  return layout;
}

const RecordLayout& Command::json_layout() {
  static constexpr RecordLayout layout{"Command", command_fields};
  return layout;
}

std::expected<Param, std::string> Param::from_json(std::string_view text) { return json::read_text<Param>(text); }
std::expected<Param, std::string> Param::from_json(const boost::json::value& value) {
  return json::read_tree<Param>(value);
}

namespace {

// Ranks approvals from least to most demanding; an unknown word ranks as high as fresh_sign_in.
int approval_rank(Approval approval) {
  switch (approval) {
    case Approval::allow:
      return 0;
    case Approval::confirm:
      return 1;
    case Approval::fresh_sign_in:
    case Approval::unknown:
      return 2;
  }
  // Reached only for a value outside the listed enumerators, which then takes the highest rank.
  return 2;
}

}  // namespace

Approval AgentEntry::effective_approval() const {
  // With no floor set, the catalog's approval stands as written, unknown included.
  if (!min_approval) return approval;
  // Keeps the higher-ranked of the two, and min_approval wins a tie. For example, allow (0) with
  // minApproval confirm (1) gives confirm, while fresh_sign_in (2) with confirm stays
  // fresh_sign_in.
  return approval_rank(approval) > approval_rank(*min_approval) ? approval : *min_approval;
}

std::expected<AgentEntry, std::string> AgentEntry::from_json(std::string_view text) {
  return json::read_text<AgentEntry>(text);
}
std::expected<AgentEntry, std::string> AgentEntry::from_json(const boost::json::value& value) {
  return json::read_tree<AgentEntry>(value);
}

std::expected<SharedOperation, std::string> Operation::from_json(std::string_view text) {
  // A text read adds " at line L column C" to its errors; a tree read does not, as the tests show.
  return shared(json::read_text<Operation>(text));
}
std::expected<SharedOperation, std::string> Operation::from_json(const boost::json::value& value) {
  return shared(json::read_tree<Operation>(value));
}

std::expected<Command, std::string> Command::from_json(std::string_view text) {
  return json::read_text<Command>(text);
}

}  // namespace quenlor::ops
