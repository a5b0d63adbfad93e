#pragma once
// A shortcut command of the built-in catalog, such as `clients get`, that runs one operation and
// takes some of its fields as positional arguments.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.h"

namespace quenlor::ops {

struct Command {
  std::string path{};               // the command's words joined by one blank
  std::string op{};                 // the id of the operation it runs
  std::vector<std::string> args{};  // fields taken, in this order, from positional arguments

  static std::expected<Command, std::string> from_json(std::string_view text);

  static const json::RecordLayout& json_layout();
  friend bool operator==(const Command&, const Command&) = default;
};

}  // namespace quenlor::ops
