/*
 * Suggests a command word for an unrecognized command line. Text is split into Unicode characters,
 * with undecodable bytes kept distinct from all real characters, and compared with a one-row
 * Levenshtein distance. closest_word checks each candidate in order, first by prefix and then by
 * distance, and returns the first that passes. unknown_command_among builds the UNKNOWN_COMMAND
 * failure around that suggestion. unknown_command supplies the command table's first words.
 */
#include "cli/help/suggest.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "cli/command_table.h"
#include "unicode/utf8.h"

namespace quenlor::cli::help {
namespace {

// The characters of a text; a byte that is not UTF-8 stands for itself, apart from every
// character.
std::vector<char32_t> characters(std::string_view text) {
  // Each invalid byte maps to 0x110000 plus its value. That lies above the last Unicode code
  // point, so it never equals a real character, and two different bad bytes stay different.
  std::vector<char32_t> out;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto decoded = unicode::decode(text, pos);
    out.push_back(decoded.cp == unicode::not_scalar ? 0x110000 + static_cast<unsigned char>(text[pos])
                                                    : decoded.cp);
    pos += decoded.length;
  }
  return out;
}

// Without a blank the whole text is the first word. A leading blank gives an empty word, so " x"
// gets no suggestion.
std::string_view first_word(std::string_view typed) { return typed.substr(0, typed.find(' ')); }

}  // namespace

// Example: "ab" against "b". The row starts as [0,1]. After 'a' it becomes [1,1] (substitution).
// After 'b' it becomes [2,1], because the match keeps the diagonal value 1. The result is 1.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  const auto x = characters(a);
  const auto y = characters(b);
  // One row of the usual table, reused.
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    // `diagonal` holds the previous row's value at j-1, saved before the cell is overwritten.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      // `above` is the previous row's value at j. It becomes the next step's diagonal.
      const std::size_t above = row[j];
      // The three terms are a deletion, an insertion, and a substitution that costs nothing when
      // the characters match.
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

std::optional<std::string_view> closest_word(std::string_view typed, std::span<const std::string_view> words) {
  const std::string_view word = first_word(typed);
  if (word.empty()) return std::nullopt;
  // Lengths are counted in Unicode characters, so "é" counts once toward the five-character
  // threshold.
  const std::size_t typed_length = unicode::scalar_count(word);
  for (const auto& candidate : words) {
    // A prefix in either direction wins at once. Because candidates are checked in order, "a"
    // yields "auth" over later matches, and an earlier candidate within the edit threshold beats a
    // later prefix.
    if (candidate.starts_with(word) || word.starts_with(candidate)) return candidate;
    const bool both_long = typed_length >= 5 && unicode::scalar_count(candidate) >= 5;
    // "aproval" (7) against "approvals" (9) is 2 edits, allowed because both are long. "hlep"
    // against "help" is 2 edits on four characters, so it gets no suggestion.
    if (edit_distance(word, candidate) <= (both_long ? 2u : 1u)) return candidate;
  }
  return std::nullopt;
}

Failure unknown_command_among(std::string_view typed, std::span<const std::string_view> words) {
  const auto close = closest_word(typed, words);
  // The suggestion text, when there is one, goes between the unknown-command sentence and the help
  // pointer. The typed text appears in both the first sentence and the search hint.
  const std::string suggestion = close ? fmt::format(" Did you mean `quenlor {}`?", *close) : std::string();
  return Failure("UNKNOWN_COMMAND",
                 fmt::format("Unknown command `quenlor {}`.{} Run `quenlor help`, or `quenlor op "
                             "search \"{}\"` to find an operation.",
                             typed, suggestion, typed));
}

Failure unknown_command(std::string_view typed) { return unknown_command_among(typed, first_words()); }

// Joining with single blanks makes {"aproval","list"} read as "aproval list" in the message.
Failure unknown_command_words(std::span<const std::string> words) {
  return unknown_command(fmt::format("{}", fmt::join(words, " ")));
}

}  // namespace quenlor::cli::help
