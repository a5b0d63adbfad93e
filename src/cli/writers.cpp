#include "cli/writers.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include <boost/json/monotonic_resource.hpp>

#include "cli/table.h"
#include "json/access.h"
#include "output/failure_forms.h"
#include "output/text.h"
#include "platform/process.h"
#include "platform/stream_write.h"
#include "platform/terminal.h"

namespace quenlor::cli {

namespace {

std::mutex& stdout_lock() {
  static std::mutex lock;
  return lock;
}

const Projection& projection_of(const Output& output) {
  static const Projection none;
  return output.fields ? *output.fields : none;
}

// The records of a list page for a table: the list's own records, or else those of the first
// array member of a "data" object.
std::span<const boost::json::value> table_items(const boost::json::value& value) {
  if (const auto records = render::items(value); !records.empty()) return records;
  if (const boost::json::object* data = json::object_member(value, "data")) {
    for (const auto& member : *data) {
      if (const auto* array = member.value().if_array()) return {array->data(), array->size()};
    }
  }
  return {};
}

std::optional<std::string> next_cursor(const boost::json::value& value) {
  const boost::json::string* cursor = nullptr;
  if (const auto* page = json::object_member(value, "page")) {
    if (const auto* c = page->if_contains("nextCursor"); c != nullptr && c->is_string()) {
      cursor = &c->as_string();
    }
  }
  if (cursor == nullptr) cursor = json::string_member(value, "nextCursor");
  if (cursor == nullptr || cursor->empty()) return std::nullopt;
  return std::move(text::sanitize(*cursor, false)).str();
}

// The line that offers a list's next page, when `page` (the page's tree, its records left out or
// not) names one; else nothing.
std::string more_text(const Output& output, const boost::json::value& page) {
  const auto cursor = next_cursor(page);
  if (!cursor) return {};
  return "\nMore: add --cursor " + *cursor + (output.takes_all ? " (or --all for every page)\n" : "\n");
}

// The table of a list page's `count` records and the line that offers its next page.
std::string list_text(const Output& output, std::size_t count, const EachRecord& records,
                      const boost::json::value& page) {
  if (count == 0) return "Nothing to show.\n";
  std::string text;
  append_table(text, records, output.fields, output.width);
  text += more_text(output, page);
  return text;
}

// Record memory for one record's tree; it spills to the heap only when the record is larger.
using RecordMemory = std::array<unsigned char, 16384>;

// The records of a list kept as text, each one's tree built in `memory` for its call.
EachRecord each_record(const json::ListText& list, RecordMemory& memory) {
  return [&list, &memory](std::size_t count, const RecordVisitor& visit) {
    for (std::size_t i = 0; i < std::min(count, list.size()); ++i) {
      boost::json::monotonic_resource resource(memory.data(), memory.size());
      visit(list.record(i, &resource));
    }
  };
}

std::string record_text(const Output& output, const boost::json::value& value) {
  boost::json::value shown = output.fields ? render::project(value, *output.fields) : boost::json::value(value);
  if (shown.is_object() && shown.as_object().size() == 1 && shown.as_object().contains("data")) {
    boost::json::value inner = std::move(shown.as_object()["data"]);
    shown = std::move(inner);
  }
  std::string text;
  render_record(text, shown, "", output.width);
  if (text.empty()) text = "Done.\n";
  return text;
}

std::size_t line_count(std::string_view text) {
  std::size_t lines = static_cast<std::size_t>(std::ranges::count(text, '\n'));
  if (!text.empty() && text.back() != '\n') ++lines;
  return lines;
}

// Text for people on standard output, through the pager when it is taller than the screen.
std::expected<void, Failure> print_for_people(const Output& output, const std::string& text) {
  if (!output.mode.pager || line_count(text) + 1 < output.height) return print_stdout(output, text);
  if (!run_pager(*output.mode.pager, text)) return print_stdout(output, text);
  return {};
}

// Whether standard error's last line is a prompt's question that no answer ended: the terminal's
// cursor then still stands on it. Standard error is the process's, and so is this.
std::atomic<bool> prompt_line_open{false};

// The runtime of the run under way, whose interrupt ends a write that can't go on; none outside
// a run.
std::atomic<const platform::Runtime*> run_runtime{nullptr};

platform::StopSignal run_stop() {
  const platform::Runtime* runtime = run_runtime.load();
  return runtime != nullptr ? runtime->interrupt_stop() : platform::StopSignal{};
}

// Writes to standard error; a prompt's question that no answer ended on the terminal gets its
// line ended first, so that the text stands on a line of its own.
void write_stderr(std::string_view text) {
  std::string ended_line;
  if (prompt_line_open.exchange(false)) {
    ended_line = "\n";
    ended_line += text;
    text = ended_line;
  }
  const platform::StopSignal stop = run_stop();
  if (stop.raised()) {
    platform::write_without_waiting(STDERR_FILENO, text);
  } else {
    (void)platform::write_unless_stopped(STDERR_FILENO, text, stop);
  }
}

}  // namespace

RunStreams::RunStreams(const platform::Runtime& runtime) {
  prompt_line_open = false;
  run_runtime = &runtime;
}

RunStreams::~RunStreams() { run_runtime = nullptr; }

void print_stderr(std::string_view text) { write_stderr(text); }

void print_prompt(std::string_view question) {
  write_stderr(question);
  prompt_line_open = platform::is_terminal(STDERR_FILENO);
}

void prompt_answered() { prompt_line_open = false; }

std::expected<void, Failure> emit_result(const Output& output, const Payload& payload) {
  const Format format = output.mode.format;
  if (format != Format::table) {
    auto text = render::render(payload, format, projection_of(output), output.pretty);
    if (!text) {
      return std::unexpected(Failure("INVALID_INPUT", "--output id needs records with an id; use --output json."));
    }
    return print_stdout(output, *text);
  }

  std::string text;
  switch (payload.kind()) {
    case Payload::Kind::pending:
      text = payload.approval().human();
      break;
    case Payload::Kind::list: {
      const auto items = table_items(payload.value());
      text = list_text(output, items.size(), each_item(items), payload.value());
      break;
    }
    case Payload::Kind::record:
    case Payload::Kind::line:
      text = record_text(output, payload.value());
      break;
  }
  return print_for_people(output, text);
}

bool prints_record_by_record(Format format) { return format != Format::id; }

namespace {

// Prints the records of `list` through `records` (RecordLines or PageJson), one record at a
// time; the output goes out in chunks.
template <class Records>
std::expected<void, Failure> print_records(const Output& output, const json::ListText& list, Records& records) {
  // Output goes out once this much of it is ready.
  constexpr std::size_t chunk_size = std::size_t{1} << 20;
  std::string chunk;
  chunk.reserve(chunk_size + chunk_size / 4);
  RecordMemory record_memory;
  for (std::size_t i = 0; i < list.size(); ++i) {
    {
      boost::json::monotonic_resource memory(record_memory.data(), record_memory.size());
      records.add(chunk, list.record(i, &memory));
    }
    if (chunk.size() >= chunk_size) {
      if (auto printed = print_stdout(output, chunk); !printed) return printed;
      if (output.stdout_closed) return {};
      chunk.clear();
    }
  }
  records.finish(chunk);
  return print_stdout(output, chunk);
}

}  // namespace

std::expected<void, Failure> emit_list(const Output& output, const json::ListText& list) {
  if (output.mode.format == Format::table) {
    RecordMemory memory;
    const EachRecord records = each_record(list, memory);
    // Only a whole text can be measured against the screen for the pager.
    if (output.mode.pager || list.empty()) {
      return print_for_people(output, list_text(output, list.size(), records, list.envelope()));
    }
    std::string text;
    std::expected<void, Failure> printed;
    const auto flush = [&output, &printed](std::string& ready) {
      printed = print_stdout(output, ready);
      ready.clear();
      return printed && !output.stdout_closed;
    };
    if (!append_table(text, records, output.fields, output.width, flush)) return printed;
    text += more_text(output, list.envelope());
    return print_stdout(output, text);
  }
  if (output.mode.format == Format::json) {
    render::PageJson page(list.envelope(), projection_of(output), output.pretty);
    return print_records(output, list, page);
  }
  render::RecordLines lines(output.mode.format, projection_of(output));
  return print_records(output, list, lines);
}

std::expected<void, Failure> LineWriter::print(const boost::json::value& line) {
  if (output_.mode.format != Format::csv) return emit_result(output_, Payload::line(line));
  render::CsvLines lines = render::csv_lines({&line, 1}, projection_of(output_));
  std::string text;
  if (lines.header != csv_header_) {
    text = lines.header;
    csv_header_ = std::move(lines.header);
  }
  text += lines.records;
  return print_stdout(output_, text);
}

std::expected<void, Failure> print_stdout(const Output& output, std::string_view text) {
  if (output.stdout_closed) return {};
  auto written = write_stdout(text);
  if (!written) {
    return std::unexpected(Failure("PROTOCOL_ERROR", "Couldn't write the output: " + written.error().text()));
  }
  switch (*written) {
    case StdoutWrite::written:
      break;
    case StdoutWrite::broken_pipe:
      output.stdout_closed = true;
      break;
    case StdoutWrite::stopped:
      return std::unexpected(Failure::stopped());
  }
  return {};
}

std::expected<StdoutWrite, platform::IoError> write_stdout(std::string_view bytes) {
  // Standard output is written with write(2) directly, so nothing stays buffered: every text is
  // flushed when this returns.
  std::lock_guard guard(stdout_lock());
  auto written = platform::write_unless_stopped(STDOUT_FILENO, bytes, run_stop());
  if (written) return *written == platform::StreamWrite::stopped ? StdoutWrite::stopped : StdoutWrite::written;
  if (written.error().os_code() == EPIPE) return StdoutWrite::broken_pipe;
  return std::unexpected(written.error());
}

void print_event(const Output& output, std::string_view text, boost::json::value event) {
  std::string line =
      output.mode.format != Format::table || output.mode.progress_json ? text::compact(event) : std::string(text);
  line += '\n';
  write_stderr(line);
}

void print_warning(const Output& output, std::string_view message) {
  boost::json::object event;
  event["event"] = "warning";
  event["message"] = message;
  print_event(output, "warning: " + std::string(message), std::move(event));
}

std::string shown_path(const std::filesystem::path& path) {
  return std::move(text::sanitize(path.native(), false)).str();
}

void print_notice(Format format, std::string_view text) {
  if (format != Format::table) return;
  std::string line(text);
  line += '\n';
  write_stderr(line);
}

void print_failure(Format format, const Failure& failure) {
  if (format != Format::table || !platform::is_terminal(STDERR_FILENO)) {
    write_stderr(text::compact(failure_json(failure)) + "\n");
  } else {
    write_stderr(failure_text(failure));
  }
}

bool run_pager(const std::string& command, std::string_view text) {
  // A pager that quits early closes the pipe: the rest of the text is dropped without a word.
  const std::vector<std::string> argv = {"sh", "-c", command};
  return platform::run_with_input(argv, text).has_value();
}

}  // namespace quenlor::cli
