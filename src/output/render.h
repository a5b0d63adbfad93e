#pragma once
// Rendering results for programs: JSON, NDJSON, CSV and bare ids, with the `--fields`
// projection. Tables and record views are drawn by the command-line core itself.
//
// Everything here is pure: values in, text out.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "json/writer.h"
#include "output/mode.h"
#include "output/pending.h"

namespace quenlor {

// The `--fields` paths: member names joined by ".", used exactly as given. Empty means no
// projection.
using Projection = std::vector<std::string>;

// What is to be printed. Refers to a value the caller keeps alive while rendering.
class Payload {
public:
  enum class Kind : std::uint8_t {
    record,   // one result
    list,     // a list page: an object whose "data" is the array of records, or an array
    line,     // one result among several printed one after another
    pending,  // a call that became a request for approval
  };

  static Payload record(const boost::json::value& value) { return {Kind::record, &value, nullptr}; }
  static Payload list(const boost::json::value& value) { return {Kind::list, &value, nullptr}; }
  static Payload line(const boost::json::value& value) { return {Kind::line, &value, nullptr}; }
  static Payload pending(const PendingApproval& approval) { return {Kind::pending, nullptr, &approval}; }
  static Payload record(const boost::json::value&&) = delete;
  static Payload list(const boost::json::value&&) = delete;
  static Payload line(const boost::json::value&&) = delete;
  static Payload pending(const PendingApproval&&) = delete;

  Kind kind() const { return kind_; }
  const boost::json::value& value() const { return *value_; }     // not for pending
  const PendingApproval& approval() const { return *approval_; }  // pending only

private:
  Payload(Kind kind, const boost::json::value* value, const PendingApproval* approval)
      : kind_(kind), value_(value), approval_(approval) {}

  Kind kind_;
  const boost::json::value* value_;
  const PendingApproval* approval_;
};

namespace render {

// Why `render` gave no text.
enum class NoText : std::uint8_t {
  table,       // tables are drawn by the command-line core
  missing_id,  // id output of a record that is not an object or has no "id"
};

// The text for standard output, ending with LF; an empty list in ndjson or id format gives the
// empty text. The projection applies to json, ndjson and csv, never to pending approvals or ids.
// `pretty` indents the JSON of a record or list in json format.
std::expected<std::string, NoText> render(const Payload& payload, Format format, const Projection& projection,
                                          bool pretty);

// An object cut down to the paths, members in the order the paths first reach them; paths that
// share leading members are merged, at every depth. A value that is not an object is returned
// as it is. Arrays are never entered; a null met on the way is kept as null.
boost::json::value project(const boost::json::value& value, const Projection& paths);

// `project` of a record, or of each record of a list (the list's other members kept).
boost::json::value project_payload(const boost::json::value& value, bool is_list, const Projection& projection);

// The records of a list: the elements of an array, or of the "data" array of an object;
// otherwise none.
std::span<const boost::json::value> items(const boost::json::value& value);

// CSV: a header line and one line per record, each ending in LF. Columns are the projection's
// paths, else the member names of the first record.
std::string csv(std::span<const boost::json::value> records, const Projection& projection);

// The same CSV in its two parts, for output that writes the header only now and then.
struct CsvLines {
  std::string header;   // the header line
  std::string records;  // one line per record
};
CsvLines csv_lines(std::span<const boost::json::value> records, const Projection& projection);

// The columns of CSV output: the projection's paths, else the member names of `first` (none
// when it is not an object).
class CsvColumns {
public:
  CsvColumns(const Projection& projection, const boost::json::value* first);
  void append_header(std::string& out) const;
  void append_line(std::string& out, const boost::json::value& record) const;

private:
  std::vector<std::string> columns_;
  bool dotted_;  // projection paths name members at any depth; member names are taken whole
};

// The lines of a list's records in ndjson or csv format, made one record at a time, for a list
// printed as its records are read: together the same text that `render` gives for the list.
class RecordLines {
public:
  RecordLines(Format format, const Projection& projection);  // ndjson or csv
  // Appends the record's line to `out` (in csv, after the header line for the first record).
  void add(std::string& out, const boost::json::value& record);
  // Appends what ends the list: in csv, the header line of a list without records.
  void finish(std::string& out);

private:
  Format format_;
  const Projection& projection_;
  std::optional<CsvColumns> columns_;
  std::string line_;
};

// The JSON text of a list page made one record at a time, for a list printed as its records are
// read: together the same text that `render` gives for the whole page in json format. The text
// around the records comes from the page's `envelope`, its tree with an empty "data" array.
class PageJson {
public:
  PageJson(const boost::json::value& envelope, const Projection& projection, bool pretty);
  // Appends the record's text (after the page's text before its records, for the first).
  void add(std::string& out, const boost::json::value& record);
  // Appends the rest of the page's text, ending with LF.
  void finish(std::string& out);

private:
  void begin(std::string& out);

  json::TextAround around_;
  json::ElementWriter records_;
  const Projection& projection_;
  bool begun_ = false;
};

// One CSV cell of a value (null or absent: the empty cell). Text is made safe for terminals
// and spreadsheets: a cell that would start a formula gets a leading "'".
std::string csv_cell(const boost::json::value* value);

// An id as a line of text: a string sanitized, any other value as compact JSON.
std::string id_text(const boost::json::value& value);

}  // namespace render
}  // namespace quenlor
