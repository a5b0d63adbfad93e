#pragma once
// The JSON descriptions of operations and their fields, built from the catalog alone: what an
// operation does, how risky it is, which approval it needs, the fields it takes and an example
// command line. `op describe`, `op list`, `op search`, the help of shortcut commands and the
// input schemas all read operations through these.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "ops/agent_entry.h"
#include "ops/operation.h"
#include "ops/param.h"
#include "failures/failure.h"

namespace quenlor::cli::help {

// Whether a value must be given: the field is required and has no default (a default written
// as null counts as none).
bool needs_value(const ops::Param& param);

// Adds what a parameter's values must be, in this order and only where set: its allowed values
// (under `allowed_key`), format, bounds, default and description. Shared by the field
// descriptions and the input schemas.
void add_param_facts(boost::json::object& out, const ops::Param& param, std::string_view allowed_key);

// The `OperationDescription` of an operation. The brief form (lists and searches) holds the id,
// summary, class, risk, approval, whether agents may call it and its shortcut command; the
// detailed form adds the about text, the REST route, paging, the agent facts, the fields and an
// example command line. Members that do not apply are left out.
boost::json::object operation_json(const ops::Operation& operation, bool detailed);

// One `FieldDescription` per parameter, in the same order.
boost::json::array fields_json(std::span<const ops::Param> params);

// "quenlor op run {id}" followed by " --{name} <{kind}>" for each field that needs a value.
std::string example_line(const ops::Operation& operation);

// The shortcut command of the built-in catalog that runs this operation (the first one listed),
// as "quenlor " and its words; empty when there is none.
std::string shortcut_command_line(std::string_view operation_id);

// The built-in operation with exactly this id, or NOT_FOUND naming up to three close ids.
std::expected<ops::SharedOperation, Failure> find_operation(std::string_view id);

}  // namespace quenlor::cli::help
