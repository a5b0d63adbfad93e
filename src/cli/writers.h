#pragma once
// Every byte the program writes goes through these writers. Standard output carries data only
// (results, tables, help); standard error carries everything else (failures, notices, progress).
//
// Standard output is written under one process-wide lock and flushed after every text. When its
// reader goes away, later output is dropped quietly and the command goes on to its normal exit
// code; any other write error is PROTOCOL_ERROR.
//
// During a run (`RunStreams`), a write that a reader holds up (a full pipe that nobody reads) is
// left when the interrupt comes, and the command ends as stopped; once it has come, standard
// error takes only what it can without waiting, so that the run's last words never hold its exit.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "cli/mode.h"
#include "failures/failure.h"
#include "json/list_text.h"
#include "output/render.h"
#include "platform/files.h"
#include "platform/runtime.h"

namespace quenlor::cli {

// The standard streams during one run: from its start to its end, the interrupt of `runtime` ends
// a write that can't go on, and the prompt's line starts closed. The streams are the process's,
// and so is this: one run at a time.
class RunStreams {
public:
  explicit RunStreams(const platform::Runtime& runtime);
  RunStreams(const RunStreams&) = delete;
  RunStreams& operator=(const RunStreams&) = delete;
  ~RunStreams();
};

// Prints one result on standard output in the run's format: JSON, NDJSON, CSV or ids through
// `render::render` with the --fields projection; for table output a table, a record view or a
// pending approval's text, through the pager when it is taller than the screen. A table of a
// list page with a next cursor ends with a "More:" line offering --cursor, and --all as well
// when the command takes it.
std::expected<void, Failure> emit_result(const Output& output, const Payload& payload);

// Whether a list in this format can be printed from its text, with `emit_list`.
bool prints_record_by_record(Format format);

// Prints a list page kept as its text in ndjson, csv, json or table format, the same text that
// `emit_result` prints for its tree, one record at a time: each record's tree is built, used and
// dropped before the next. In ndjson, csv and json the text goes out in chunks; a table keeps
// its cells' texts until every row is known, since each column is as wide as its widest cell.
std::expected<void, Failure> emit_list(const Output& output, const json::ListText& list);

// Prints results one after another (the records of every page of a list), each as `emit_result`
// prints a Line, except that CSV output writes its header line once, and again only when a
// record's columns differ from those of the last header written: the lines make one CSV text.
class LineWriter {
public:
  explicit LineWriter(const Output& output) : output_(output) {}

  std::expected<void, Failure> print(const boost::json::value& line);

private:
  const Output& output_;
  std::optional<std::string> csv_header_;  // the last CSV header line written
};

// Writes text (with its own final newline) to standard output, unless it has gone away. A write
// that the interrupt left is CANCELLED "Stopped.".
std::expected<void, Failure> print_stdout(const Output& output, std::string_view text);

// How a locked write of standard output ended.
enum class StdoutWrite { written, broken_pipe, stopped };

// Writes all of `bytes` to standard output under the process-wide lock, then flushes.
std::expected<StdoutWrite, platform::IoError> write_stdout(std::string_view bytes);

// One progress line on standard error: the event as compact JSON when the format is not table
// or --progress json was given, else the human text. Errors are ignored.
void print_event(const Output& output, std::string_view text, boost::json::value event);

// A warning shown in every output mode, as a progress event {"event":"warning","message":...}
// or as "warning: {message}" for people.
void print_warning(const Output& output, std::string_view message);

// A path as people see it on a terminal: through the terminal filter, since a folder's name
// can come from the environment and hold anything.
std::string shown_path(const std::filesystem::path& path);

// One line on standard error, for table output only. Errors are ignored.
void print_notice(Format format, std::string_view text);

// A prompt's question on standard error, left on its line for the answer. When standard error is
// a terminal, the line counts as open until `prompt_answered`: whatever standard error shows next
// starts by ending it. Errors are ignored.
void print_prompt(std::string_view question);
// The answer ended the prompt's line (the person's line feed is on the terminal).
void prompt_answered();

// Text on standard error, as every writer of it writes it (see `RunStreams`). Errors are ignored.
void print_stderr(std::string_view text);

// The run's failure on standard error: one JSON line when the format is not table or standard
// error is not a terminal, else the human text. Errors are ignored.
void print_failure(Format format, const Failure& failure);

// Starts `sh -c {command}`, feeds it `text` on its standard input and waits for it. False when
// the shell could not be started (nothing was written then).
bool run_pager(const std::string& command, std::string_view text);

}  // namespace quenlor::cli
