// CSV output: one header line, one line per record, lines ending in LF.

#include <charconv>

#include <boost/json/object.hpp>

#include "json/access.h"
#include "json/writer.h"
#include "output/render.h"
#include "output/text.h"

namespace quenlor::render {

namespace {

// Characters that make a spreadsheet read a cell as a formula.
bool starts_formula(std::string_view cell) {
  if (cell.empty()) return false;
  switch (cell.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      return true;
    default:
      return false;
  }
}

// Appends the cell, wrapped in double quotes (inner ones doubled) when it holds a comma, a
// double quote or a line break.
void append_quoted_if_needed(std::string& out, std::string_view prefix, std::string_view cell) {
  if (cell.find_first_of(",\"\n\r") == std::string_view::npos) {
    out += prefix;
    out += cell;
    return;
  }
  out += '"';
  out += prefix;
  for (char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void append_text_cell(std::string& out, std::string_view text) {
  const auto safe = text::sanitize(text, true);
  append_quoted_if_needed(out, starts_formula(safe.view()) ? "'" : "", safe.view());
}

void append_cell(std::string& out, const boost::json::value* value) {
  if (value == nullptr || value->is_null()) return;
  if (value->is_string()) {
    append_text_cell(out, value->get_string());
    return;
  }
  // A number, true or false: its JSON text has nothing to clean or quote.
  char digits[24];
  switch (value->kind()) {
    case boost::json::kind::bool_:
      out += value->get_bool() ? "true" : "false";
      return;
    case boost::json::kind::int64:
      out.append(digits, std::to_chars(digits, digits + sizeof digits, value->get_int64()).ptr);
      return;
    case boost::json::kind::uint64:
      out.append(digits, std::to_chars(digits, digits + sizeof digits, value->get_uint64()).ptr);
      return;
    case boost::json::kind::double_:
      out += json::double_text(value->get_double());
      return;
    default:
      break;
  }
  const std::string json = text::compact(*value);
  append_quoted_if_needed(out, "", text::sanitize(json, true).view());
}

// The member that a column names. Projection columns are dotted paths; columns taken from the
// first record are member names, looked up whole even when they hold a ".".
const boost::json::value* column_value(const boost::json::value& record, std::string_view column, bool dotted) {
  return dotted ? json::at_path(record, column) : json::member(record, column);
}

}  // namespace

std::string csv_cell(const boost::json::value* value) {
  std::string out;
  append_cell(out, value);
  return out;
}

CsvColumns::CsvColumns(const Projection& projection, const boost::json::value* first)
    : dotted_(!projection.empty()) {
  if (dotted_) {
    columns_.assign(projection.begin(), projection.end());
  } else if (first != nullptr && first->is_object()) {
    for (const auto& member : first->get_object()) columns_.emplace_back(member.key());
  }
}

void CsvColumns::append_header(std::string& out) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) out += ',';
    append_text_cell(out, columns_[i]);
  }
  out += '\n';
}

void CsvColumns::append_line(std::string& out, const boost::json::value& record) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) out += ',';
    append_cell(out, column_value(record, columns_[i], dotted_));
  }
  out += '\n';
}

CsvLines csv_lines(std::span<const boost::json::value> records, const Projection& projection) {
  const CsvColumns columns(projection, records.empty() ? nullptr : &records.front());
  CsvLines lines;
  columns.append_header(lines.header);
  for (const auto& record : records) columns.append_line(lines.records, record);
  return lines;
}

std::string csv(std::span<const boost::json::value> records, const Projection& projection) {
  CsvLines lines = csv_lines(records, projection);
  lines.header += lines.records;
  return std::move(lines.header);
}

}  // namespace quenlor::render
