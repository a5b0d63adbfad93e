#pragma once
// Tables and record views for people: lists as tables, single records as key/value lines,
// terminal-safe and fitted to the terminal's width.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

namespace quenlor::cli {

// The table of the items of a list page: one column per --fields path, or per member gathered
// from the first 50 items (preferred names first); every line ends with a newline.
std::string render_table(std::span<const boost::json::value> items,
                         const std::optional<std::vector<std::string>>& projection, std::uint64_t width);

// One table line: each cell cut and padded to its width, cells two blanks apart, no trailing
// blanks.
std::string table_row(std::span<const std::size_t> widths, std::span<const std::string> cells);

// The text of one value in a cell: "—" for null, a string made terminal-safe, a flat array as
// its cells joined by ", ", anything else as compact JSON made terminal-safe.
std::string cell_text(const boost::json::value& value);

// The text cut to `n` characters, the last one replaced by "…" when cut.
std::string truncate_text(std::string_view text, std::size_t n);

// Appends the key/value view of `value` to `out`; nested objects give "parent.child" lines and
// arrays of objects an indented table.
void render_record(std::string& out, const boost::json::value& value, std::string_view prefix,
                   std::uint64_t width);

}  // namespace quenlor::cli
