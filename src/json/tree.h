#pragma once
// Builds Boost.JSON document trees with our own tokenizer: errors carry their line and column,
// nesting is limited like everywhere else, and doubles are correctly rounded.
//
// A repeated key in an object keeps the last value, at the position of the first.

#include <string>
#include <string_view>

#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>

#include "json/tokenizer.h"

namespace quenlor::json {

// Reads the next value of `tok` into `out`. On failure returns false; the tokenizer holds the
// error.
bool build_value(Tokenizer& tok, boost::json::value& out, boost::json::storage_ptr storage = {});

// Reads `text` as one JSON value with only white space around it. On failure returns false
// and sets `error` to the message with its " at line L column C".
bool build_tree(std::string_view text, boost::json::value& out, std::string& error,
                boost::json::storage_ptr storage = {});

}  // namespace quenlor::json
