/*
 * Renders JSON items for people: a list as a table of columns, and a single record as key/value
 * lines, every shown text passed through text::sanitize. append_table first picks the columns,
 * either a given projection or the plain members of the first 50 records with the preferred names
 * first. When no column is found, each item's cell text goes on a line of its own. Otherwise every
 * record goes through TableCells, which keeps each cell's first 49 characters in large blocks,
 * fits the widths to the terminal width and writes the lines, handing them to the flush about
 * every megabyte. render_record shows inner objects as dotted labels and arrays of objects as
 * indented tables.
 */
#include "cli/table.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "json/access.h"
#include "json/writer.h"
#include "output/text.h"
#include "unicode/case.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace quenlor::cli {

namespace {

// How many leading records are read to gather column names when no projection is given.
constexpr std::size_t sampled_items = 50;
constexpr std::size_t max_column_width = 48;
constexpr std::size_t column_gap = 2;
// fit drops columns from the right only while more than two remain, and narrows the last one to no
// fewer than four characters.
constexpr std::size_t min_columns = 2;
constexpr std::size_t min_last_width = 4;
// A record view's key column is at most 28 bytes wide, and its values keep at least ten characters
// however narrow the width.
constexpr std::size_t max_key_width = 28;
constexpr std::size_t min_value_width = 10;
// Each mark is one character of three bytes in UTF-8, so it counts as one toward a width.
constexpr std::string_view cut_mark = "…";
constexpr std::string_view null_mark = "—";
// A table's text goes to its flush once this much of it is ready.
constexpr std::size_t flush_size = std::size_t{1} << 20;

// Names from this list come first, in this order, when an item offers them; all other names follow
// in the order first seen.
constexpr std::array<std::string_view, 10> preferred_columns{
    "id", "name", "displayName", "title", "subject", "status", "kind", "email", "dueDate", "updatedAt"};

// True for an array with at least one object element; such a member never becomes a column, and a
// record view shows it as an indented table.
bool holds_object(const boost::json::value& value) {
  if (!value.is_array()) return false;
  return std::ranges::any_of(value.as_array(), [](const auto& v) { return v.is_object(); });
}

std::string safe(std::string_view text) { return std::move(text::sanitize(text, false)).str(); }

// Notes the column names an item offers: members whose values are not nested records, each
// once, in the order first seen.
void note_columns(std::vector<std::string>& seen, const boost::json::value& item) {
  if (!item.is_object()) return;
  for (const auto& member : item.as_object()) {
    if (member.value().is_object() || holds_object(member.value())) continue;
    const std::string_view name = member.key();
    // A name seen again in a later record keeps its first position.
    if (std::ranges::find(seen, name) == seen.end()) seen.emplace_back(name);
  }
}

// The columns of the names seen, the preferred ones first.
std::vector<std::string> ordered_columns(const std::vector<std::string>& seen) {
  std::vector<std::string> columns;
  for (std::string_view preferred : preferred_columns) {
    if (std::ranges::find(seen, preferred) != seen.end()) columns.emplace_back(preferred);
  }
  for (const std::string& name : seen) {
    if (std::ranges::find(columns, name) == columns.end()) columns.push_back(name);
  }
  return columns;
}

// Decodes the last character each time; a trailing byte that does not decode as a scalar stops the
// trim, so invalid UTF-8 is never cut into.
std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    const unicode::Decoded last = unicode::decode_before(text, text.size());
    if (last.cp == unicode::not_scalar || !unicode::is_white_space(last.cp)) break;
    text.remove_suffix(last.length);
  }
  return text;
}

// Unlike append_fitted this never cuts: a text longer than `width` is appended whole, which is how
// a key longer than the key column still shows in full.
void pad(std::string& out, std::string_view text, std::size_t width) {
  out += text;
  const std::size_t length = unicode::scalar_count(text);
  if (length < width) out.append(width - length, ' ');
}

// Appends a cell's text of `scalars` characters fitted to `width`: cut (its last character
// replaced by "…") when longer, padded with blanks when shorter.
void append_fitted(std::string& out, std::string_view text, std::size_t scalars, std::size_t width) {
  // Example: a five-character text at width 4 gives its first three characters and "…"; at width 0
  // or 1 only the mark is written, one character more than a zero width.
  if (scalars <= width) {
    out += text;
    out.append(width - scalars, ' ');
  } else if (width <= 1) {
    out += cut_mark;
  } else {
    out += unicode::first_scalars(text, width - 1);
    out += cut_mark;
  }
}

// Ends the line that begins at `line_start` in `out`: its trailing blanks removed, a newline added.
void end_line(std::string& out, std::size_t line_start) {
  // Only the current line is trimmed, so the blanks that pad its last cells go while earlier lines
  // in `out` stay as they are.
  out.resize(line_start + trim_end(std::string_view(out).substr(line_start)).size());
  out += '\n';
}

void append_cell_text(std::string& out, const boost::json::value& value) {
  if (value.is_null()) {
    out += null_mark;
  } else if (value.is_string()) {
    out += text::sanitize(value.as_string(), false).view();
  } else if (const auto* array = value.if_array();
             array != nullptr &&
             std::ranges::none_of(*array, [](const auto& v) { return v.is_object() || v.is_array(); })) {
    // Reached only for an array none of whose elements is an object or array; each element follows
    // these same rules, and an empty array leaves the cell empty.
    bool first = true;
    for (const auto& element : *array) {
      if (!first) out += ", ";
      first = false;
      append_cell_text(out, element);
    }
  } else {
    // Numbers, booleans, objects and arrays holding objects or arrays are shown as compact JSON.
    out += text::sanitize(json::to_text(value), false).view();
  }
}

// The cells of a table's rows, row after row, their texts in blocks of text. A cell keeps at most
// one character more than the widest column shows, which is all a line can show of it: the same
// line, cut or not.
class TableCells {
public:
  // Each width starts at its column name's byte count, so the header is never cut unless fit
  // narrows it; rows then widen it to their widest kept cell.
  explicit TableCells(std::vector<std::string> columns) : columns_(std::move(columns)) {
    for (const std::string& column : columns_) widths_.push_back(column.size());
  }

  void add_row(const boost::json::value& item) {
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      cell_.clear();
      // A path missing from the item leaves the cell empty; at_path reads a dotted name as a path,
      // so a column "a.b" shows member b of object a.
      if (const boost::json::value* value = json::at_path(item, columns_[c])) append_cell_text(cell_, *value);
      // Keeping 49 characters, one more than the widest column, is enough for append_fitted to see
      // that a cell is longer than 48 and cut it.
      const std::string_view kept = unicode::first_scalars(cell_, kept_scalars);
      const std::size_t scalars = unicode::scalar_count(kept);
      // A cell starts a new block when it does not fit the last one: no block ever moves.
      if (blocks_.empty() || blocks_.back().size() + kept.size() > block_size) {
        // The reserve gives the block its whole size up front, so appending cells to it never
        // reallocates it.
        blocks_.emplace_back().reserve(block_size);
      }
      blocks_.back() += kept;
      cells_.push_back({static_cast<std::uint16_t>(kept.size()), static_cast<std::uint8_t>(scalars)});
      widths_[c] = std::max(widths_[c], scalars);
    }
  }

  // Appends the table: the header and every row, fitted to `width` (columns dropped from the
  // right, then the last one shortened). False when a flush stopped it.
  bool render(std::string& out, std::uint64_t width, const TextFlush& flush) {
    // The widths are fitted before the header so that header and rows use the same widths and the
    // same dropped columns.
    fit(width);
    std::size_t line_start = out.size();
    for (std::size_t c = 0; c < widths_.size(); ++c) {
      if (c > 0) out.append(column_gap, ' ');
      // Names are sanitized, then upper-cased, and cut like cells when fit narrowed their column.
      const std::string name = unicode::to_upper(safe(columns_[c]));
      append_fitted(out, name, unicode::scalar_count(name), widths_[c]);
    }
    end_line(out, line_start);

    std::size_t block = 0;
    std::size_t offset = 0;
    // cells_ holds the rows one after another, columns_.size() cells each, so the row index steps
    // by that count.
    for (std::size_t row = 0; row < cells_.size(); row += columns_.size()) {
      line_start = out.size();
      for (std::size_t c = 0; c < columns_.size(); ++c) {
        const Cell cell = cells_[row + c];
        // Replays add_row's rule: a cell that did not fit the rest of a block was stored at the
        // start of the next one. A zero-byte cell at a block's end stays in that block both here
        // and there.
        if (offset + cell.bytes > blocks_[block].size()) {
          ++block;
          offset = 0;
        }
        // Cells of columns that fit dropped are not shown but still advance the offset, so the
        // next cells are found where they were stored.
        if (c < widths_.size()) {
          if (c > 0) out.append(column_gap, ' ');
          append_fitted(out, std::string_view(blocks_[block]).substr(offset, cell.bytes), cell.scalars,
                        widths_[c]);
        }
        offset += cell.bytes;
      }
      end_line(out, line_start);
      // The flush is asked only after a whole line, so it always gets whole lines; its false ends
      // the table at once.
      if (flush && out.size() >= flush_size && !flush(out)) return false;
    }
    return true;
  }

private:
  // Example: two columns of 48 at width 60 total 98 and cannot be dropped, so the last narrows by
  // the excess 38 to 10. Five columns of 20 total 108 and are dropped through 86 and 64 to two,
  // totalling 42.
  void fit(std::uint64_t width) {
    for (std::size_t& w : widths_) w = std::min(w, max_column_width);
    auto total = [this] {
      std::uint64_t sum = column_gap * (widths_.size() - 1);
      for (std::size_t w : widths_) sum += w;
      return sum;
    };
    while (widths_.size() > min_columns && total() > width) widths_.pop_back();
    if (const std::uint64_t t = total(); t > width) {
      const std::uint64_t excess = t - width;
      std::size_t& last = widths_.back();
      // The floor of four can still leave the line wider than `width`.
      last = std::max<std::size_t>(last > excess ? last - excess : 0, min_last_width);
    }
  }

  static constexpr std::size_t kept_scalars = max_column_width + 1;
  static constexpr std::size_t block_size = std::size_t{1} << 20;
  // A kept cell's size: at most four bytes for each of its characters.
  struct Cell {
    std::uint16_t bytes;
    std::uint8_t scalars;
  };
  // 49 characters take at most 196 bytes, so both narrow fields of Cell can hold the size of any
  // kept cell.
  static_assert(kept_scalars * 4 <= UINT16_MAX && kept_scalars <= UINT8_MAX);

  std::vector<std::string> columns_;
  std::vector<std::size_t> widths_;
  std::vector<std::string> blocks_;
  std::vector<Cell> cells_;
  // Reused for every cell of every row.
  std::string cell_;  // the cell being made
};

}  // namespace

EachRecord each_item(std::span<const boost::json::value> items) {
  // The lambda holds the span, not the items, so the items must outlive every call of the returned
  // EachRecord.
  return [items](std::size_t count, const RecordVisitor& visit) {
    for (const auto& item : items.first(std::min(count, items.size()))) visit(item);
  };
}

std::string render_table(std::span<const boost::json::value> items,
                         const std::optional<std::vector<std::string>>& projection, std::uint64_t width) {
  std::string out;
  append_table(out, each_item(items), projection, width);
  return out;
}

bool append_table(std::string& out, const EachRecord& records,
                  const std::optional<std::vector<std::string>>& projection, std::uint64_t width,
                  const TextFlush& flush) {
  std::vector<std::string> columns;
  // An empty projection counts as none, and the columns are gathered from the records instead.
  if (projection && !projection->empty()) {
    columns = *projection;
  } else {
    std::vector<std::string> seen;
    records(sampled_items, [&seen](const boost::json::value& item) { note_columns(seen, item); });
    columns = ordered_columns(seen);
  }
  // SIZE_MAX as the count asks for every record.
  constexpr std::size_t every = SIZE_MAX;
  // No column is found when the sampled items are not objects or have only nested members; each
  // item then becomes one line of its cell text, an object as compact JSON.
  if (columns.empty()) {
    bool going = true;
    records(every, [&](const boost::json::value& item) {
      // Once a flush returns false, the remaining records are still visited but add nothing.
      if (!going) return;
      append_cell_text(out, item);
      out += '\n';
      if (flush && out.size() >= flush_size) going = flush(out);
    });
    return going;
  }
  TableCells cells(std::move(columns));
  records(every, [&cells](const boost::json::value& item) { cells.add_row(item); });
  return cells.render(out, width, flush);
}

// Cells past the shorter of the two spans are left out.
std::string table_row(std::span<const std::size_t> widths, std::span<const std::string> cells) {
  std::string line;
  const std::size_t n = std::min(widths.size(), cells.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) line.append(column_gap, ' ');
    append_fitted(line, cells[i], unicode::scalar_count(cells[i]), widths[i]);
  }
  end_line(line, 0);
  return line;
}

std::string cell_text(const boost::json::value& value) {
  std::string text;
  append_cell_text(text, value);
  return text;
}

// The same cut as append_fitted, without the padding: "ééé" at 2 gives "é…".
std::string truncate_text(std::string_view text, std::size_t n) {
  if (unicode::scalar_count(text) <= n) return std::string(text);
  if (n <= 1) return std::string(cut_mark);
  std::string out(unicode::first_scalars(text, n - 1));
  out += cut_mark;
  return out;
}

void render_record(std::string& out, const boost::json::value& value, std::string_view prefix,
                   std::uint64_t width) {
  // A value that is not an object becomes one line of its cell text, while an empty object adds
  // nothing.
  if (!value.is_object()) {
    out += cell_text(value) + "\n";
    return;
  }
  const auto& object = value.as_object();
  if (object.empty()) return;

  std::size_t key_width = 0;
  for (const auto& member : object) {
    // Measured in bytes of the raw name with its prefix, before sanitizing, so a name holding
    // control bytes widens the column beyond what it shows.
    key_width = std::max(key_width, prefix.size() + member.key().size());
  }
  key_width = std::min(key_width, max_key_width);
  // Example: width 5 with key width 1 leaves a room of 2, raised to ten, so a long value is cut at
  // ten characters; a width smaller than key plus gap gives room 0, never an underflow.
  const std::uint64_t room = width >= key_width + column_gap ? width - (key_width + column_gap) : 0;
  const std::size_t value_width = static_cast<std::size_t>(std::max<std::uint64_t>(room, min_value_width));

  for (const auto& member : object) {
    std::string label(prefix);
    label += member.key();
    const boost::json::value& v = member.value();
    if (holds_object(v)) {
      out += safe(label) + "\n";
      const auto& array = v.as_array();
      // The nested table is two characters narrower so that, indented by two, it stays within the
      // width; its columns are gathered from that array alone.
      const std::string table = render_table(std::span(array.data(), array.size()), std::nullopt,
                                             width >= column_gap ? width - column_gap : 0);
      std::string_view rest = table;
      while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A carriage return at the end of a line is dropped before the line is indented.
        if (line.ends_with('\r')) line.remove_suffix(1);
        out.append(column_gap, ' ');
        out += line;
        out += '\n';
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
      }
    } else if (v.is_object() && !v.as_object().empty()) {
      // An inner object recurses with "parent." as prefix and gets a key width of its own; an
      // empty inner object falls to the last branch and shows as compact JSON.
      render_record(out, v, label + ".", width);
    } else {
      // The label is padded to the key width but never cut.
      pad(out, safe(label), key_width);
      out.append(column_gap, ' ');
      out += truncate_text(cell_text(v), value_width);
      out += '\n';
    }
  }
}

}  // namespace quenlor::cli
