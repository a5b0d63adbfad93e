#pragma once
// The answer to typed words that name no command: one usage failure that names what was typed,
// suggests at most one close command word, and points to `help` and to `op search`.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "failures/failure.h"

namespace quenlor::cli::help {

// The Levenshtein distance between two texts, counted in Unicode characters.
std::size_t edit_distance(std::string_view a, std::string_view b);

// The first of `words` (in order) that is close to the first word of `typed`: one of the two
// starts with the other, or they are within one edit (two when both have at least five
// characters). An empty first word gets nothing.
std::optional<std::string_view> closest_word(std::string_view typed, std::span<const std::string_view> words);

// UNKNOWN_COMMAND (usage) for `typed`, suggesting one of `words`.
Failure unknown_command_among(std::string_view typed, std::span<const std::string_view> words);

// UNKNOWN_COMMAND for the typed text (the typed words joined by single blanks), suggesting a
// first word of the command table.
Failure unknown_command(std::string_view typed);
Failure unknown_command_words(std::span<const std::string> words);

}  // namespace quenlor::cli::help
