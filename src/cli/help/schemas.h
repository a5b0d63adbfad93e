#pragma once
// JSON Schema documents (draft 2020-12) of what an agent reads or writes: the error object on
// standard error, the pending approval of exit 7, and the input object of any operation.

#include <boost/json/object.hpp>

#include "ops/operation.h"

namespace quenlor::cli::help {

// {"data": ["error", "pending_approval", "<operationId>"]}: the names `schema` knows.
boost::json::object schema_names();

boost::json::object error_schema();
boost::json::object pending_approval_schema();

// The input of one operation: a property per parameter in catalog order, then the names of the
// fields that need a value.
boost::json::object operation_input_schema(const ops::Operation& operation);

}  // namespace quenlor::cli::help
