#pragma once
// Tables and record views for people: lists as tables, single records as key/value lines,
// terminal-safe and fitted to the terminal's width.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

namespace quenlor::cli {

// The records of a table, given one at a time: calls `visit` with each of the first `count`
// records (every record when there are fewer), in order. A record need live only during its call.
using RecordVisitor = std::function<void(const boost::json::value&)>;
using EachRecord = std::function<void(std::size_t count, const RecordVisitor& visit)>;

// The items of a span, given one at a time.
EachRecord each_item(std::span<const boost::json::value> items);

// The table of the items of a list page: one column per --fields path, or per member gathered
// from the first 50 items (preferred names first); every line ends with a newline.
std::string render_table(std::span<const boost::json::value> items,
                         const std::optional<std::vector<std::string>>& projection, std::uint64_t width);

// Takes the text of a table made so far (whole lines) and empties it; false stops the table.
using TextFlush = std::function<bool(std::string& text)>;

// Appends the same table of records given one at a time to `out`; each record is read once, or
// twice for the first 50 when the columns are gathered, and kept only as its cells' texts. With
// `flush`, the text goes to it whenever about a megabyte of lines is ready; the rest stays in
// `out`. False when a flush stopped the table.
bool append_table(std::string& out, const EachRecord& records,
                  const std::optional<std::vector<std::string>>& projection, std::uint64_t width,
                  const TextFlush& flush = {});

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
