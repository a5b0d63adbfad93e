#pragma once
// The catalog built into the program: two JSON texts fixed when the program is built.
//   index: {"catalogRevision", "apiVersion", "ids", "spans", "commands"} in compact form;
//   text:  every operation's compact entry, back to back, in the order of the ids.
// Both live for the whole process.

#include <string_view>

namespace quenlor::ops {

struct EmbeddedCatalog {
  std::string_view index;
  std::string_view text;
};

// Defined in the source that the catalog packer generates at build time.
EmbeddedCatalog embedded_catalog();

}  // namespace quenlor::ops
