/*
 * Turns a Payload into the machine formats. render refuses table and lets machine_text pick by
 * format, where a pending approval always gives its compact JSON. It then adds a final line feed
 * unless a list in ndjson or id form has already ended each record's line. RecordLines and
 * PageJson instead append records one at a time to a caller's string: RecordLines as ndjson or csv
 * lines, PageJson inside a list envelope's data array between the text written before and after
 * it. Each writer's finish closes its output.
 */
#include "output/render.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "json/access.h"
#include "json/writer.h"
#include "output/text.h"

namespace quenlor::render {

namespace {

constexpr json::WriteOptions compact_form{.pretty = false, .escape_extra = true};
constexpr json::WriteOptions pretty_form{.pretty = true, .escape_extra = true};

// An empty text also gets a single line feed.
void end_with_line_feed(std::string& text) {
  if (text.empty() || text.back() != '\n') text += '\n';
}

// The value to print for json and ndjson: the value itself when nothing is projected (no copy),
// else its projection held in `projected`.
const boost::json::value& shown(const boost::json::value& value, bool is_list, const Projection& projection,
                                boost::json::value& projected) {
  // With no projection, the caller's own value is returned by reference. Otherwise the result
  // lives in projected, which must outlive every use of the reference.
  if (projection.empty()) return value;
  projected = project_payload(value, is_list, projection);
  return projected;
}

std::string json_text(const Payload& payload, const Projection& projection, bool pretty) {
  const bool is_list = payload.kind() == Payload::Kind::list;
  // A line payload is written compact even when pretty is set.
  const bool indent = pretty && payload.kind() != Payload::Kind::line;
  boost::json::value projected;
  return json::to_text(shown(payload.value(), is_list, projection, projected),
                       indent ? pretty_form : compact_form);
}

std::string ndjson_text(const Payload& payload, const Projection& projection) {
  if (payload.kind() != Payload::Kind::list) {
    boost::json::value projected;
    return json::to_text(shown(payload.value(), false, projection, projected), compact_form);
  }
  std::string out;
  // Each record becomes one compact line ending in a line feed, so an empty list yields an empty
  // string.
  RecordLines lines(Format::ndjson, projection);
  for (const auto& record : items(payload.value())) lines.add(out, record);
  return out;
}

// One id per line; missing_id when any record is not an object or lacks "id".
std::expected<std::string, NoText> id_lines(std::span<const boost::json::value> records) {
  std::string out;
  for (const auto& record : records) {
    const auto* id = json::member(record, "id");
    // One record without an object id fails the whole output, even after earlier ids were written.
    if (id == nullptr) return std::unexpected(NoText::missing_id);
    out += id_text(*id);
    out += '\n';
  }
  return out;
}

std::expected<std::string, NoText> machine_text(const Payload& payload, Format format,
                                                const Projection& projection, bool pretty) {
  if (payload.kind() == Payload::Kind::pending) return text::compact(payload.approval().to_json());
  const bool is_list = payload.kind() == Payload::Kind::list;
  switch (format) {
    case Format::json:
      return json_text(payload, projection, pretty);
    case Format::ndjson:
      return ndjson_text(payload, projection);
    case Format::csv:
      // A single value is viewed as a one-record span, so csv and id handle it like a list of one.
      return is_list ? csv(items(payload.value()), projection) : csv({&payload.value(), 1}, projection);
    case Format::id:
      if (is_list) return id_lines(items(payload.value()));
      return id_lines({&payload.value(), 1});
    case Format::table:
      break;
  }
  return std::unexpected(NoText::table);
}

}  // namespace

std::expected<std::string, NoText> render(const Payload& payload, Format format, const Projection& projection,
                                          bool pretty) {
  if (format == Format::table) return std::unexpected(NoText::table);
  auto text = machine_text(payload, format, projection, pretty);
  // Lists in ndjson and id format end every line themselves; an empty list prints nothing.
  const bool line_per_record =
      payload.kind() == Payload::Kind::list && (format == Format::ndjson || format == Format::id);
  // For example, an ndjson list of two records already ends "…\n" from its last line, and an empty
  // list stays empty instead of becoming a lone line feed.
  if (text && !line_per_record) end_with_line_feed(*text);
  return text;
}

RecordLines::RecordLines(Format format, const Projection& projection) : format_(format), projection_(projection) {}

void RecordLines::add(std::string& out, const boost::json::value& record) {
  if (format_ == Format::csv) {
    // The first record and the projection fix the columns, and the header is written once, just
    // before that record's line.
    if (!columns_) {
      columns_.emplace(projection_, &record);
      columns_->append_header(out);
    }
    columns_->append_line(out, record);
    return;
  }
  // Each record is written into one small buffer that is reused, then appended: writing
  // straight onto the end of the growing output makes the writer grow it record by record.
  line_.clear();
  if (projection_.empty()) {
    json::write(line_, record, compact_form);
  } else {
    json::write(line_, project(record, projection_), compact_form);
  }
  line_ += '\n';
  out += line_;
}

void RecordLines::finish(std::string& out) {
  // When no record was added, the header is still written from the projection alone, with no
  // record, so an empty csv is just its header.
  if (format_ == Format::csv && !columns_) CsvColumns(projection_, nullptr).append_header(out);
}

// The envelope must be an object holding "data". write_around splits its text at that member, and
// records_ gets the depth so records indent to match.
PageJson::PageJson(const boost::json::value& envelope, const Projection& projection, bool pretty)
    : around_(json::write_around(envelope, *envelope.as_object().if_contains("data"),
                                 pretty ? pretty_form : compact_form)),
      records_(pretty ? pretty_form : compact_form, around_.depth),
      projection_(projection) {}

void PageJson::begin(std::string& out) {
  // begin writes the prefix only once, so add and finish can both call it, and an empty page still
  // gets its envelope.
  if (begun_) return;
  begun_ = true;
  out += around_.before;
}

void PageJson::add(std::string& out, const boost::json::value& record) {
  begin(out);
  if (projection_.empty()) {
    records_.add(out, record);
  } else {
    records_.add(out, project(record, projection_));
  }
}

void PageJson::finish(std::string& out) {
  begin(out);
  records_.finish(out);
  out += around_.after;
  end_with_line_feed(out);
}

std::string id_text(const boost::json::value& value) {
  // String ids print sanitized and unquoted. Any other id prints as compact JSON, so the number 7
  // prints as 7.
  if (value.is_string()) return std::move(text::sanitize(value.get_string(), false)).str();
  return text::compact(value);
}

}  // namespace quenlor::render
