#include "cli/table.h"

#include <algorithm>
#include <array>

#include "json/access.h"
#include "json/writer.h"
#include "output/text.h"
#include "unicode/case.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace quenlor::cli {

namespace {

constexpr std::size_t sampled_items = 50;
constexpr std::size_t max_column_width = 48;
constexpr std::size_t column_gap = 2;
constexpr std::size_t min_columns = 2;
constexpr std::size_t min_last_width = 4;
constexpr std::size_t max_key_width = 28;
constexpr std::size_t min_value_width = 10;
constexpr std::string_view cut_mark = "…";
constexpr std::string_view null_mark = "—";

constexpr std::array<std::string_view, 10> preferred_columns{
    "id", "name", "displayName", "title", "subject", "status", "kind", "email", "dueDate", "updatedAt"};

bool holds_object(const boost::json::value& value) {
  if (!value.is_array()) return false;
  return std::ranges::any_of(value.as_array(), [](const auto& v) { return v.is_object(); });
}

std::string safe(std::string_view text) { return std::move(text::sanitize(text, false)).str(); }

// The column names of the first items: members whose values are not nested records, the
// preferred ones first.
std::vector<std::string> gather_columns(std::span<const boost::json::value> items) {
  std::vector<std::string> seen;
  for (const auto& item : items.first(std::min(items.size(), sampled_items))) {
    if (!item.is_object()) continue;
    for (const auto& member : item.as_object()) {
      if (member.value().is_object() || holds_object(member.value())) continue;
      const std::string_view name = member.key();
      if (std::ranges::find(seen, name) == seen.end()) seen.emplace_back(name);
    }
  }
  std::vector<std::string> columns;
  for (std::string_view preferred : preferred_columns) {
    if (std::ranges::find(seen, preferred) != seen.end()) columns.emplace_back(preferred);
  }
  for (const std::string& name : seen) {
    if (std::ranges::find(columns, name) == columns.end()) columns.push_back(name);
  }
  return columns;
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    const unicode::Decoded last = unicode::decode_before(text, text.size());
    if (last.cp == unicode::not_scalar || !unicode::is_white_space(last.cp)) break;
    text.remove_suffix(last.length);
  }
  return text;
}

void pad(std::string& out, std::string_view text, std::size_t width) {
  out += text;
  const std::size_t length = unicode::scalar_count(text);
  if (length < width) out.append(width - length, ' ');
}

}  // namespace

std::string render_table(std::span<const boost::json::value> items,
                         const std::optional<std::vector<std::string>>& projection, std::uint64_t width) {
  std::vector<std::string> columns = projection && !projection->empty() ? *projection : gather_columns(items);
  std::string out;
  if (columns.empty()) {
    for (const auto& item : items) out += cell_text(item) + "\n";
    return out;
  }

  std::vector<std::vector<std::string>> rows;
  rows.reserve(items.size());
  std::vector<std::size_t> widths;
  for (const std::string& column : columns) widths.push_back(column.size());
  for (const auto& item : items) {
    std::vector<std::string>& row = rows.emplace_back();
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const boost::json::value* value = json::at_path(item, columns[c]);
      row.push_back(value ? cell_text(*value) : std::string());
      widths[c] = std::max(widths[c], unicode::scalar_count(row.back()));
    }
  }
  for (std::size_t& w : widths) w = std::min(w, max_column_width);

  auto total = [&widths] {
    std::uint64_t sum = column_gap * (widths.size() - 1);
    for (std::size_t w : widths) sum += w;
    return sum;
  };
  while (widths.size() > min_columns && total() > width) {
    widths.pop_back();
    columns.pop_back();
  }
  if (const std::uint64_t t = total(); t > width) {
    const std::uint64_t excess = t - width;
    std::size_t& last = widths.back();
    last = std::max<std::size_t>(last > excess ? last - excess : 0, min_last_width);
  }

  std::vector<std::string> header;
  for (const std::string& column : columns) header.push_back(unicode::to_upper(safe(column)));
  out += table_row(widths, header);
  for (const auto& row : rows) out += table_row(widths, row);
  return out;
}

std::string table_row(std::span<const std::size_t> widths, std::span<const std::string> cells) {
  std::string line;
  const std::size_t n = std::min(widths.size(), cells.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) line.append(column_gap, ' ');
    pad(line, truncate_text(cells[i], widths[i]), widths[i]);
  }
  std::string out(trim_end(line));
  out += '\n';
  return out;
}

std::string cell_text(const boost::json::value& value) {
  if (value.is_null()) return std::string(null_mark);
  if (value.is_string()) return safe(value.as_string());
  if (value.is_array()) {
    const auto& array = value.as_array();
    const bool flat = std::ranges::none_of(array, [](const auto& v) { return v.is_object() || v.is_array(); });
    if (flat) {
      std::string joined;
      bool first = true;
      for (const auto& element : array) {
        if (!first) joined += ", ";
        first = false;
        joined += cell_text(element);
      }
      return joined;
    }
  }
  return safe(json::to_text(value));
}

std::string truncate_text(std::string_view text, std::size_t n) {
  if (unicode::scalar_count(text) <= n) return std::string(text);
  if (n <= 1) return std::string(cut_mark);
  std::string out(unicode::first_scalars(text, n - 1));
  out += cut_mark;
  return out;
}

void render_record(std::string& out, const boost::json::value& value, std::string_view prefix,
                   std::uint64_t width) {
  if (!value.is_object()) {
    out += cell_text(value) + "\n";
    return;
  }
  const auto& object = value.as_object();
  if (object.empty()) return;

  std::size_t key_width = 0;
  for (const auto& member : object) {
    key_width = std::max(key_width, prefix.size() + member.key().size());
  }
  key_width = std::min(key_width, max_key_width);
  const std::uint64_t room = width >= key_width + column_gap ? width - (key_width + column_gap) : 0;
  const std::size_t value_width = static_cast<std::size_t>(std::max<std::uint64_t>(room, min_value_width));

  for (const auto& member : object) {
    std::string label(prefix);
    label += member.key();
    const boost::json::value& v = member.value();
    if (holds_object(v)) {
      out += safe(label) + "\n";
      const auto& array = v.as_array();
      const std::string table = render_table(std::span(array.data(), array.size()), std::nullopt,
                                             width >= column_gap ? width - column_gap : 0);
      std::string_view rest = table;
      while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        out.append(column_gap, ' ');
        out += line;
        out += '\n';
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
      }
    } else if (v.is_object() && !v.as_object().empty()) {
      render_record(out, v, label + ".", width);
    } else {
      pad(out, safe(label), key_width);
      out.append(column_gap, ' ');
      out += truncate_text(cell_text(v), value_width);
      out += '\n';
    }
  }
}

}  // namespace quenlor::cli
