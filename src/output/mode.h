#pragma once
// The output format and the on/off test of environment values.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "output/word_list.h"

namespace quenlor {

// Where results go and in what shape: tables and record views for people (drawn by the
// command-line core), or JSON, NDJSON, CSV or bare ids for programs.
enum class Format : std::uint8_t { table, json, ndjson, csv, id };

namespace mode {

// The formats' words, in the order of `Format`.
inline constexpr std::array<std::string_view, 5> format_words{"table", "json", "ndjson", "csv", "id"};

// "table, json, ndjson, csv or id".
inline constexpr auto format_choices = text::choice_list(format_words);

// Exactly "table", "json", "ndjson", "csv" or "id"; anything else (other case, blanks) is none.
std::optional<Format> parse_format(std::string_view word);

// The format's lower-case word.
std::string_view format_word(Format format);

// True only for a present value that is "1", "true" or "yes" in any ASCII case.
bool truthy(std::optional<std::string_view> value);

}  // namespace mode
}  // namespace quenlor
