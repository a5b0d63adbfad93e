// The writers of standard output and standard error, against real descriptors.

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "command_inputs.h"
#include "standard_streams.h"
#include "temporary_folder.h"
#include "cli/writers.h"
#include "expected_failure.h"
#include "json/access.h"
#include "json/parse.h"
#include "list_answer.h"

namespace quenlor::cli {
namespace {

using test::parse;
using test::Redirect;
using test::TemporaryFolder;

// Only the format is set; each test then adjusts fields, pretty, width, height or pager on the
// copy it gets.
Output output_of(Format format) {
  Output output;
  output.mode.format = format;
  return output;
}

class Writers : public ::testing::Test {
protected:
  // With SIGPIPE ignored, a write to a pipe whose reader has closed returns an error instead of
  // killing the test process; the vanished-reader tests rely on this.
  void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }

  // What `emit_result` prints on standard output, or its failure's message.
  static std::string emitted(const Output& output, const Payload& payload) {
    // The redirect is restored before its text is read, so that the comparison sees everything
    // written.
    Redirect out(STDOUT_FILENO);
    auto printed = emit_result(output, payload);
    out.restore();
    // A failure comes back as "failure: " plus its message, so one EXPECT_EQ can compare either
    // outcome as text.
    return printed ? out.text() : "failure: " + printed.error().message;
  }
};

TEST_F(Writers, MachineFormatsGoThroughTheRenderer) {
  const auto value = parse(R"({"id":"a","n":1})");
  EXPECT_EQ(emitted(output_of(Format::json), Payload::record(value)), "{\"id\":\"a\",\"n\":1}\n");
  Output projected = output_of(Format::json);
  projected.fields = std::vector<std::string>{"n"};
  EXPECT_EQ(emitted(projected, Payload::record(value)), "{\"n\":1}\n");
  EXPECT_EQ(emitted(output_of(Format::id), Payload::record(value)), "a\n");

  const auto no_id = parse(R"({"n":1})");
  EXPECT_EQ(emitted(output_of(Format::id), Payload::record(no_id)),
            "failure: --output id needs records with an id; use --output json.");
}

// The answers a list printed record by record is checked on: a generated answer as the service
// gives it (with more output than goes out in one chunk), and every seed of the fuzzers, as it is
// and as records of a list page.
std::vector<std::string> list_answers() {
  // A generated page of 6000 records, big enough to need more than one chunk, and an empty page.
  std::vector<std::string> texts = {bench::list_page(bench::client_records(6000, 7), "2"),
                                    bench::list_page({}, "")};
  // Non-regular entries such as folders are skipped, so any layout under the seeds folder is
  // accepted.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(QUENLOR_SOURCE_DIR "/fuzz/seeds")) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string seed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    texts.push_back(seed);
    // Each seed is tried three ways: on its own, twice inside a data array with a null next
    // cursor, and after an {"id":"a"} record with no page member. A seed that is not valid JSON
    // makes the wrapped texts invalid too, which exercises the agreement check below.
    texts.push_back(R"({"data":[)" + seed + "," + seed + R"(],"page":{"nextCursor":null}})");
    texts.push_back(R"({"data":[{"id":"a"},)" + seed + "]}");
  }
  return texts;
}

TEST_F(Writers, AListPrintedRecordByRecordPrintsWhatItsTreePrints) {
  const std::vector<std::optional<std::vector<std::string>>> projections = {
      std::nullopt, std::vector<std::string>{"name", "address.city", "id", "missing.path"}};
  std::size_t lists = 0;
  for (const std::string& text : list_answers()) {
    const auto tree = json::parse(text);
    std::string kept = text;
    const auto list = json::ListText::take(kept);
    // `take` must accept exactly the texts that parse as JSON and have an array member "data". If
    // the two disagree, the record-by-record path and the tree path would not describe the same
    // lists.
    ASSERT_EQ(list.has_value(), tree && json::array_member(*tree, "data") != nullptr) << text;
    if (!list) continue;
    ++lists;
    // Each accepted list is printed 16 ways: 4 formats × 2 projections × 2 settings of pretty. The
    // projection also names paths that do not exist.
    for (const Format format : {Format::ndjson, Format::csv, Format::json, Format::table}) {
      for (const auto& fields : projections) {
        for (const bool pretty : {false, true}) {
          Output output = output_of(format);
          output.fields = fields;
          output.pretty = pretty;
          // A narrow table drops columns and cuts cells; a table offers --all for a next page.
          output.width = pretty ? 40 : 1000;
          output.takes_all = pretty;
          Redirect out(STDOUT_FILENO);
          ASSERT_TRUE(emit_list(output, *list));
          out.restore();
          // The record-by-record output must match, byte for byte, what `emit_result` prints for
          // the parsed tree.
          EXPECT_EQ(out.text(), emitted(output, Payload::list(*tree))) << text;
        }
      }
    }
  }
  // The two generated pages alone give two lists, so more than two proves at least one seed file
  // was read.
  EXPECT_GT(lists, 2u) << "the seeds were found";
}

TEST_F(Writers, TablesOfListPages) {
  const Output table = output_of(Format::table);
  auto list = [&](std::string_view text) {
    const auto value = parse(text);
    return emitted(table, Payload::list(value));
  };
  // An empty data array prints "Nothing to show." even when a next cursor is present, and so does
  // a text with no data member.
  EXPECT_EQ(list(R"({"data":[]})"), "Nothing to show.\n");
  EXPECT_EQ(list(R"({"items":[{"id":1}]})"), "Nothing to show.\n");
  EXPECT_EQ(list(R"({"data":[],"page":{"nextCursor":"abc"}})"), "Nothing to show.\n");
  // A data object holding "rows" lists those rows; its "total" does not appear.
  EXPECT_EQ(list(R"({"data":{"rows":[{"id":1}],"total":3}})"), "ID\n1\n");
  EXPECT_EQ(list(R"([{"id":2}])"), "ID\n2\n");
  EXPECT_EQ(list(R"({"data":[{"id":1}],"page":{"nextCursor":"abc"}})"), "ID\n1\n\nMore: add --cursor abc\n");
  EXPECT_EQ(list(R"({"data":[{"id":1}],"nextCursor":"a\u0007b"})"), "ID\n1\n\nMore: add --cursor ab\n");
  EXPECT_EQ(list(R"({"data":[{"id":1}],"page":{"nextCursor":""}})"), "ID\n1\n");

  // --all is offered only by a command that takes it.
  Output with_all = table;
  with_all.takes_all = true;
  const auto page = parse(R"({"data":[{"id":1}],"page":{"nextCursor":"abc"}})");
  EXPECT_EQ(emitted(with_all, Payload::list(page)), "ID\n1\n\nMore: add --cursor abc (or --all for every page)\n");
}

TEST_F(Writers, RecordViews) {
  const Output table = output_of(Format::table);
  auto shown = [&](std::string_view text) {
    const auto value = parse(text);
    return emitted(table, Payload::record(value));
  };
  // A data wrapper is unwrapped into a record view. When data is not an object, the top-level
  // members are shown with keys padded to the widest one ("data" takes 4 columns, so "x" gets 5
  // spaces), and an empty object prints "Done.".
  EXPECT_EQ(shown(R"({"data":{"id":1}})"), "id  1\n");
  EXPECT_EQ(shown(R"({"data":1,"x":2})"), "data  1\nx     2\n");
  EXPECT_EQ(shown("{}"), "Done.\n");
  Output projected = table;
  projected.fields = std::vector<std::string>{"b"};
  const auto value = parse(R"({"a":1,"b":2})");
  EXPECT_EQ(emitted(projected, Payload::record(value)), "b  2\n");

  // In table format, a pending approval prints exactly its own human() text.
  PendingApproval pending{"pending_approval", "ap_1", "a.op", false, std::nullopt, std::nullopt, {}};
  EXPECT_EQ(emitted(table, Payload::pending(pending)), pending.human());
}

// Lines one after another: a CSV header only where the columns change (back to earlier ones
// too); every other format prints each line as `emit_result` does.
TEST_F(Writers, LinesOneAfterAnother) {
  // The columns go id,n, then id alone, then back to id,n, and end with two scalars, so every kind
  // of header change is covered.
  const std::vector<boost::json::value> records{parse(R"({"id":1,"n":"a"})"),
                                                parse(R"({"id":2,"n":"b"})"),
                                                parse(R"({"id":3})"),
                                                parse(R"({"id":4,"n":"d"})"),
                                                parse(R"({"id":5,"n":"e"})"),
                                                parse("7"),
                                                parse("8")};
  auto written = [&](const Output& output) {
    Redirect out(STDOUT_FILENO);
    LineWriter lines(output);
    for (const auto& record : records) EXPECT_TRUE(lines.print(record));
    out.restore();
    return out.text();
  };
  // The header "id,n" is written once for records 1 and 2, and "id" for record 3. It is written
  // again for record 4 and reused for record 5. The scalars 7 and 8 give an empty header line
  // once, then one empty row each: three final newlines.
  EXPECT_EQ(written(output_of(Format::csv)), "id,n\n1,a\n2,b\nid\n3\nid,n\n4,d\n5,e\n\n\n\n");
  Output projected = output_of(Format::csv);
  projected.fields = std::vector<std::string>{"n"};
  // A projection keeps the columns fixed, so "n" is written once. Record 3 and both scalars give
  // empty cells: 8 lines in all.
  EXPECT_EQ(written(projected), "n\na\nb\n\nd\ne\n\n\n");
  EXPECT_EQ(written(output_of(Format::ndjson)),
            "{\"id\":1,\"n\":\"a\"}\n{\"id\":2,\"n\":\"b\"}\n{\"id\":3}\n{\"id\":4,\"n\":\"d\"}\n"
            "{\"id\":5,\"n\":\"e\"}\n7\n8\n");
}

TEST_F(Writers, TallTablesGoThroughThePager) {
  const TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string paged = folder.path() / "paged";
  Output output = output_of(Format::table);
  // With height 24, the 22 lines of 21 rows go straight out, while the 23 lines of 22 rows go to
  // the pager.
  output.height = 24;
  output.mode.pager = "cat > " + paged;

  auto rows = [](int n) {
    boost::json::array items;
    for (int i = 0; i < n; ++i) items.push_back(boost::json::object{{"id", i}});
    return boost::json::value(std::move(items));
  };
  // The size counts "ID\n" (3 bytes), 10 one-digit rows (2 bytes each) and 11 two-digit rows (3
  // bytes each): 3 + 20 + 33 = 56 = 22 × 3 − 10.
  const auto short_list = rows(21);  // a header and 21 rows: 22 lines
  EXPECT_EQ(emitted(output, Payload::list(short_list)).size(), 22u * 3 - 10);
  EXPECT_FALSE(std::filesystem::exists(paged));

  const auto tall_list = rows(22);  // 23 lines
  // Paged text does not appear on standard output. The pager's file holds 3 + 20 + 36 = 59 = 23 ×
  // 3 − 10 bytes.
  EXPECT_EQ(emitted(output, Payload::list(tall_list)), "");
  std::stringstream paged_text;
  paged_text << std::ifstream(paged).rdbuf();
  EXPECT_EQ(paged_text.str().size(), 23u * 3 - 10) << "the pager got the whole text";

  // The pager exits without reading, and the text is still not sent to standard output instead.
  output.mode.pager = "exit 3";
  EXPECT_EQ(emitted(output, Payload::list(tall_list)), "") << "a pager that quits reads nothing";

  // Without a shell the text goes straight to standard output.
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", folder.path().c_str(), 1);
  // PATH points at an empty folder, so `sh` cannot be found. `run_pager` then returns false and
  // the table is written directly.
  const std::string direct = emitted(output, Payload::list(tall_list));
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(direct.size(), 23u * 3 - 10);
}

// Descriptors that a library opened without close-on-exec (libcurl's wake-up socket pair, for
// one) stay with this process.
TEST_F(Writers, ThePagerInheritsNoDescriptorButItsStandardStreams) {
  const TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string seen = folder.path() / "seen";
  int pipe_ends[2];
  // The write end's number is known and stays open here, so the pager's shell can look for it
  // under /proc/self/fd.
  ASSERT_EQ(::pipe(pipe_ends), 0);  // without O_CLOEXEC
  Output output = output_of(Format::table);
  // Height 2 sends even a three-line table (header and two rows) to the pager.
  output.height = 2;
  // The pager drains its input first, then records whether the pipe's write end exists in its own
  // descriptor table.
  output.mode.pager = "cat > /dev/null; ls /proc/self/fd/" + std::to_string(pipe_ends[1]) + " > " + seen + " 2>&1";

  const auto list = parse(R"([{"id":1},{"id":2}])");
  EXPECT_EQ(emitted(output, Payload::list(list)), "");
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  std::stringstream listed;
  listed << std::ifstream(seen).rdbuf();
  // "No such file" from ls shows that the descriptor was not passed to the pager.
  EXPECT_NE(listed.str().find("No such file"), std::string::npos) << listed.str();
}

TEST_F(Writers, AVanishedReaderIsDroppedQuietlyAndOtherErrorsFail) {
  // With the read end closed and SIGPIPE ignored, writing to fds[1] fails with EPIPE.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const Output output = output_of(Format::table);
  {
    Redirect out(STDOUT_FILENO, fds[1]);
    // The broken pipe still counts as success and sets stdout_closed, even through a const Output.
    EXPECT_TRUE(print_stdout(output, "first\n"));
    EXPECT_TRUE(output.stdout_closed);
    // Once stdout_closed is set, a later write also succeeds and writes nothing.
    EXPECT_TRUE(print_stdout(output, "second\n"));
  }
  const Output fresh = output_of(Format::table);
  // Every write to /dev/full fails with ENOSPC, which is os error 28 in the message.
  Redirect full(STDOUT_FILENO, ::open("/dev/full", O_WRONLY));
  auto failed = print_stdout(fresh, "x\n");
  full.restore();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "PROTOCOL_ERROR");
  EXPECT_EQ(failed.error().message, "Couldn't write the output: No space left on device (os error 28)");
  EXPECT_EQ(failed.error().kind, ExitKind::failure);
  // Only a vanished reader sets stdout_closed; this write error leaves it false.
  EXPECT_FALSE(fresh.stdout_closed);
}

// A table of a long list goes out a part at a time: a write that fails part-way fails the command,
// and a reader that went away ends it quietly.
TEST_F(Writers, ALongTableStopsAtTheFirstFailedWrite) {
  // 20000 records make a table that goes out in several writes, so the failure on /dev/full comes
  // part-way through.
  std::string text = bench::list_page(bench::client_records(20000, 7), "2");
  const auto list = json::ListText::take(text);
  ASSERT_TRUE(list);

  const Output full_disk = output_of(Format::table);
  Redirect full(STDOUT_FILENO, ::open("/dev/full", O_WRONLY));
  auto failed = emit_list(full_disk, *list);
  full.restore();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "PROTOCOL_ERROR");

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const Output gone = output_of(Format::table);
  Redirect out(STDOUT_FILENO, fds[1]);
  // A reader that went away ends the long table with success, not PROTOCOL_ERROR.
  EXPECT_TRUE(emit_list(gone, *list));
  out.restore();
  EXPECT_TRUE(gone.stdout_closed);
}

TEST_F(Writers, NoticesEventsAndFailuresOnStandardError) {
  Redirect err(STDERR_FILENO);
  // A notice is dropped for any format other than table.
  print_notice(Format::json, "hidden");
  print_notice(Format::table, "shown");
  Output people = output_of(Format::table);
  people.mode.progress_json = false;
  // For a table without --progress json, the human text is printed.
  print_event(people, "Waiting...", boost::json::object{{"event", "x"}});
  people.mode.progress_json = true;
  print_event(people, "Waiting...", boost::json::object{{"event", "x"}, {"n", "\u2028"}});
  // CSV output gets the JSON event whatever the progress setting.
  print_event(output_of(Format::csv), "Waiting...", boost::json::object{{"event", "y"}});
  // Standard error is a file here, not a terminal: the JSON line even for table output.
  print_failure(Format::table, test::expected_failure("NOT_FOUND", "No.", ExitKind::not_found, false));
  err.restore();
  // The failure's JSON line carries exit_code 3 for the not_found kind.
  EXPECT_EQ(err.text(),
            "shown\n"
            "Waiting...\n"
            "{\"event\":\"x\",\"n\":\"\\u2028\"}\n"
            "{\"event\":\"y\"}\n"
            "{\"error\":{\"code\":\"NOT_FOUND\",\"message\":\"No.\",\"exit_code\":3,"
            "\"retryable\":false}}\n");
}

}  // namespace
}  // namespace quenlor::cli
