#pragma once
// Local search: ranks operations against a query of free words, without the network.
//
// Every word of the query must occur in an operation; a word earns 4 when the operation's id
// contains it, else 3 for the summary, 2 for the agent tool name, 1 for the about text. A summary
// equal to the whole query adds 100. Texts are compared lower-cased with the full Unicode
// mapping, the same whatever the locale.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ops/operation.h"

namespace quenlor::ops {

// The query's words: split at Unicode white space, empty pieces dropped, each lower-cased.
// Punctuation does not split: "clients.getClient" is one word.
std::vector<std::string> tokens(std::string_view query);

// The score of an operation for lower-cased words, or none when a word occurs nowhere in it.
std::optional<std::uint32_t> score(const Operation& operation, std::span<const std::string> words);

// The best `limit` matches, best first: by score, then the shorter summary (in bytes, as
// written), then the id in byte order. A query without words matches nothing.
std::vector<SharedOperation> search(std::span<const SharedOperation> operations, std::string_view query,
                                    std::size_t limit);

}  // namespace quenlor::ops
