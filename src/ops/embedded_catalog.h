#pragma once
// The catalog built into the program, fixed when the program is built. Its index is constant data
// that is read in place, so that start-up parses no JSON:
//   ids:      every operation's id, sorted in byte order, each once;
//   spans:    where each operation's entry lies in `text`, in the order of the ids;
//   commands: the shortcut commands, each with what the command table shows of its operation;
//   text:     every operation's compact JSON entry, back to back, in the order of the ids;
//   search:   every operation's search texts, packed (ops/search_texts.h), in the order of the ids.
// All live for the whole process.

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "ops/enums.h"

namespace quenlor::ops {

// Where an entry lies in the operation text: its offset and its length, in bytes.
using EntrySpan = std::pair<std::uint64_t, std::uint64_t>;

// A shortcut command, and what the command table and its help show of the operation it runs
// (summary, class, and for an operation agents may run its risk and the approval an agent's call
// needs), so that neither reads that operation's entry.
struct EmbeddedCommand {
  std::string_view path;                   // the command's words joined by one blank
  std::string_view op;                     // the id of the operation it runs
  std::span<const std::string_view> args;  // fields taken, in this order, from positional arguments
  std::string_view summary;                // the operation's summary
  Class class_ = Class::unknown;
  bool agents = false;                    // agents may run the operation; then:
  Risk risk = Risk::unknown;              //   its risk
  Approval approval = Approval::unknown;  //   the approval an agent's call needs
};

struct EmbeddedCatalog {
  std::string_view catalog_revision;
  std::string_view api_version;
  std::span<const std::string_view> ids;
  std::span<const EntrySpan> spans;
  std::span<const EmbeddedCommand> commands;
  std::string_view text;
  std::string_view search;
};

// Defined in the source that the catalog packer generates at build time.
EmbeddedCatalog embedded_catalog();

}  // namespace quenlor::ops
