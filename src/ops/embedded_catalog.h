#pragma once
// The catalog built into the program: three texts fixed when the program is built.
//   index:  {"catalogRevision", "apiVersion", "ids", "spans", "commands"} in compact JSON;
//   text:   every operation's compact JSON entry, back to back, in the order of the ids;
//   search: every operation's search texts, packed (ops/search_texts.h), in the order of the ids.
// All live for the whole process.

#include <string_view>

namespace quenlor::ops {

struct EmbeddedCatalog {
  std::string_view index;
  std::string_view text;
  std::string_view search;
};

// Defined in the source that the catalog packer generates at build time.
EmbeddedCatalog embedded_catalog();

}  // namespace quenlor::ops
