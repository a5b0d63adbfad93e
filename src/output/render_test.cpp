/*
 * Checks the rendering functions of output/render.h against fixed expected texts: every payload
 * kind in every format, the `--fields` projection, pretty JSON, the id format, and CSV columns and
 * cells. Most tests walk a table of cases and name each case in its failure message. The helper
 * `shown` turns the two reasons for giving no text into markers, so refusals and real output fit
 * in one expected column.
 */
#include "output/render.h"

#include <string>

#include <gtest/gtest.h>

#include "json/parse.h"

namespace quenlor::render {
namespace {

// Every test text is valid JSON, so the parse result is unwrapped with value() rather than
// checked.
boost::json::value parsed(std::string_view text) { return json::parse(text).value(); }

// Renders and turns "no text" into a marker, so one table can hold every outcome.
std::string shown(const Payload& payload, Format format, const Projection& projection = {}, bool pretty = false) {
  auto text = render(payload, format, projection, pretty);
  if (text) return *text;
  return text.error() == NoText::table ? "<table>" : "<missing id>";
}

// A list page with two records under "data" and a "page" member that list output must keep. The
// comma in "Beta, Inc" forces CSV quoting, and the nested "address" objects are reached by dotted
// paths.
const char* const client_list =
    R"({"data":[{"id":"c1","name":"Acme","address":{"city":"Bern","zip":"3000"}},)"
    R"({"id":"c2","name":"Beta, Inc","address":{"city":"Chur","zip":"7000"}}],"page":{"nextCursor":"n"}})";

TEST(Render, EveryPayloadInEveryFormat) {
  const auto record = parsed(R"({"id":7,"name":"A\u0085"})");
  const auto list = parsed(client_list);
  const auto empty_list = parsed(R"({"data":[],"page":{}})");
  // An approval with no URL, expiry or reasons; its rendered line is the same in every format
  // except table.
  PendingApproval approval{.status = "pending_approval",
                           .approval_id = "ap_1",
                           .operation_id = "clients.deleteClient",
                           .fresh_sign_in = false,
                           .approve_url = std::nullopt,
                           .expires_at = std::nullopt,
                           .reasons = {}};
  const std::string pending_line =
      R"({"status":"pending_approval","approval_id":"ap_1","operation_id":"clients.deleteClient","ceremony":"confirm"})"
      "\n";

  struct Case {
    const char* name;
    Payload payload;
    Format format;
    std::string expected;
  };
  // List csv takes its columns from the first record, and a nested object becomes one quoted cell
  // of compact JSON with its quotes doubled. An empty list prints nothing in ndjson and id
  // formats, but csv still writes a header line, which is empty here because there is no first
  // record to take columns from.
  const Case cases[] = {
      {"record json", Payload::record(record), Format::json, "{\"id\":7,\"name\":\"A\\u0085\"}\n"},
      {"record ndjson", Payload::record(record), Format::ndjson, "{\"id\":7,\"name\":\"A\\u0085\"}\n"},
      {"record csv", Payload::record(record), Format::csv, "id,name\n7,A\n"},
      {"record id", Payload::record(record), Format::id, "7\n"},
      {"record table", Payload::record(record), Format::table, "<table>"},
      {"list json", Payload::list(list), Format::json, std::string(client_list) + "\n"},
      {"list ndjson", Payload::list(list), Format::ndjson,
       "{\"id\":\"c1\",\"name\":\"Acme\",\"address\":{\"city\":\"Bern\",\"zip\":\"3000\"}}\n"
       "{\"id\":\"c2\",\"name\":\"Beta, Inc\",\"address\":{\"city\":\"Chur\",\"zip\":\"7000\"}}\n"},
      {"list csv", Payload::list(list), Format::csv,
       "id,name,address\n"
       "c1,Acme,\"{\"\"city\"\":\"\"Bern\"\",\"\"zip\"\":\"\"3000\"\"}\"\n"
       "c2,\"Beta, Inc\",\"{\"\"city\"\":\"\"Chur\"\",\"\"zip\"\":\"\"7000\"\"}\"\n"},
      {"list id", Payload::list(list), Format::id, "c1\nc2\n"},
      {"list table", Payload::list(list), Format::table, "<table>"},
      {"empty list json", Payload::list(empty_list), Format::json, "{\"data\":[],\"page\":{}}\n"},
      {"empty list ndjson", Payload::list(empty_list), Format::ndjson, ""},
      {"empty list id", Payload::list(empty_list), Format::id, ""},
      {"empty list csv", Payload::list(empty_list), Format::csv, "\n"},
      {"line json", Payload::line(record), Format::json, "{\"id\":7,\"name\":\"A\\u0085\"}\n"},
      {"line csv", Payload::line(record), Format::csv, "id,name\n7,A\n"},
      {"line id", Payload::line(record), Format::id, "7\n"},
      {"pending json", Payload::pending(approval), Format::json, pending_line},
      {"pending ndjson", Payload::pending(approval), Format::ndjson, pending_line},
      {"pending csv", Payload::pending(approval), Format::csv, pending_line},
      {"pending id", Payload::pending(approval), Format::id, pending_line},
      {"pending table", Payload::pending(approval), Format::table, "<table>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(c.payload, c.format), c.expected) << c.name;
    // Pending approvals and ids are never projected.
    if (c.payload.kind() == Payload::Kind::pending || c.format == Format::id) {
      // A projection of "name" alone would drop "id", so an unchanged result shows that no
      // projection was applied.
      EXPECT_EQ(shown(c.payload, c.format, {"name"}), c.expected) << c.name;
    }
  }
}

TEST(Render, ProjectionAppliesToJsonNdjsonAndCsvAlike) {
  const auto list = parsed(client_list);
  // Both "address" paths start with the same member, so they merge into one "address" object
  // holding city and then zip, in path order.
  const Projection fields = {"id", "address.city", "address.zip"};
  EXPECT_EQ(shown(Payload::list(list), Format::json, fields),
            R"({"data":[{"id":"c1","address":{"city":"Bern","zip":"3000"}},)"
            R"({"id":"c2","address":{"city":"Chur","zip":"7000"}}],"page":{"nextCursor":"n"}})"
            "\n");
  EXPECT_EQ(shown(Payload::list(list), Format::ndjson, fields),
            "{\"id\":\"c1\",\"address\":{\"city\":\"Bern\",\"zip\":\"3000\"}}\n"
            "{\"id\":\"c2\",\"address\":{\"city\":\"Chur\",\"zip\":\"7000\"}}\n");
  // The CSV header cells are the paths as written, and each cell follows its path into the nested
  // object.
  EXPECT_EQ(shown(Payload::list(list), Format::csv, fields),
            "id,address.city,address.zip\nc1,Bern,3000\nc2,Chur,7000\n");
  // As a record, the whole page is projected, so a path can reach "page" and "data" is left out.
  EXPECT_EQ(shown(Payload::record(list), Format::json, {"page.nextCursor"}),
            "{\"page\":{\"nextCursor\":\"n\"}}\n");
  const auto empty_list = parsed(R"({"data":[]})");
  // An empty list with a projection still gets a header that names the paths.
  EXPECT_EQ(shown(Payload::list(empty_list), Format::csv, {"id", "name"}), "id,name\n");

  // A bare array as a list: json and ndjson select the same members as csv.
  const auto bare = parsed(R"([{"id":1,"n":"a"},{"id":2,"n":"b"}])");
  EXPECT_EQ(shown(Payload::list(bare), Format::json, {"n"}), "[{\"n\":\"a\"},{\"n\":\"b\"}]\n");
  EXPECT_EQ(shown(Payload::list(bare), Format::ndjson, {"n"}), "{\"n\":\"a\"}\n{\"n\":\"b\"}\n");
  EXPECT_EQ(shown(Payload::list(bare), Format::csv, {"n"}), "n\na\nb\n");
}

TEST(Render, PrettyJsonOnlyForRecordsAndLists) {
  const auto record = parsed(R"({"id":1,"tags":[]})");
  const std::string indented = "{\n  \"id\": 1,\n  \"tags\": []\n}\n";
  EXPECT_EQ(shown(Payload::record(record), Format::json, {}, true), indented);
  // An object without "data" given as a list is still printed whole in json and indented like a
  // record.
  EXPECT_EQ(shown(Payload::list(record), Format::json, {}, true), indented);
  // Line and ndjson output stay compact even with pretty set, one value per line.
  EXPECT_EQ(shown(Payload::line(record), Format::json, {}, true), "{\"id\":1,\"tags\":[]}\n");
  EXPECT_EQ(shown(Payload::record(record), Format::ndjson, {}, true), "{\"id\":1,\"tags\":[]}\n");
}

TEST(Render, IdFormat) {
  struct Case {
    const char* value;
    std::string expected;
  };
  // A string id is sanitized: the escape sequence is removed and the LF becomes a blank, giving
  // "ab c". Any other id, null included, is written as compact JSON.
  const Case records[] = {
      {R"({"id":7})", "7\n"},
      {R"({"id":null})", "null\n"},
      {R"({"id":true})", "true\n"},
      {R"({"id":"a\u001b[2Jb\nc"})", "ab c\n"},
      {R"({"id":{"k":[1]}})", "{\"k\":[1]}\n"},
      {R"({"name":"x"})", "<missing id>"},
      {R"(["id"])", "<missing id>"},
      {R"("c1")", "<missing id>"},
  };
  for (const auto& c : records) {
    const auto value = parsed(c.value);
    EXPECT_EQ(shown(Payload::record(value), Format::id), c.expected) << c.value;
  }
  struct ListCase {
    const char* value;
    std::string expected;
  };
  // The member must be named exactly "id". A non-object element spoils the list just as a record
  // without an id does.
  const ListCase lists[] = {
      // One record without an id spoils the whole list.
      {R"({"data":[{"id":1},{"ID":2}]})", "<missing id>"},
      {R"([{"id":1},3])", "<missing id>"},
      {R"([{"id":1},{"id":"b"}])", "1\nb\n"},
  };
  for (const auto& c : lists) {
    const auto value = parsed(c.value);
    EXPECT_EQ(shown(Payload::list(value), Format::id), c.expected) << c.value;
  }
}

// In the first case the guard adds "'" before "=1+1", "x,y" is quoted for its comma, and "b" of
// the second record gets no column.
TEST(Csv, ColumnsQuotingAndFormulaGuard) {
  // Columns come from the first record; later members are ignored.
  EXPECT_EQ(csv(items(parsed(R"([{"a":"=1+1"},{"a":"x,y","b":2}])")), {}), "a\n'=1+1\n\"x,y\"\n");
  // The first record is not an object, so there are no columns: the header and each of the two
  // records become empty lines.
  EXPECT_EQ(csv(items(parsed(R"([5,{"a":1}])")), {}), "\n\n\n");
  // Columns from member names are looked up whole, dots and all.
  EXPECT_EQ(csv(items(parsed(R"([{"a.b":1,"a":{"b":2}}])")), {}), "a.b,a\n1,\"{\"\"b\"\":2}\"\n");
  // A projection path is split on its dot and walks into "a", giving 2 instead of the member named
  // "a.b".
  EXPECT_EQ(csv(items(parsed(R"([{"a.b":1,"a":{"b":2}}])")), {"a.b"}), "a.b\n2\n");
  // Header cells get the same treatment as values.
  EXPECT_EQ(csv(items(parsed(R"([{"=x":1,"a\"b":2}])")), {}), "'=x,\"a\"\"b\"\n1,2\n");
}

// In CSV cells, CR becomes a blank before the formula guard looks, so "\rx" gets no "'", and a
// line separator becomes LF, which makes the cell quoted. The guard applies only to strings, so
// the number -5 stays bare. "=a,b" is first guarded and then quoted for its comma.
TEST(Csv, Cells) {
  struct Case {
    const char* value;  // JSON text, or nullptr for an absent value
    std::string cell;
  };
  const Case cases[] = {
      {nullptr, ""},
      {"null", ""},
      {R"("")", ""},
      {R"("plain")", "plain"},
      {R"("say \"hi\"")", "\"say \"\"hi\"\"\""},
      {R"j("=SUM(A1)")j", "'=SUM(A1)"},
      {R"("+1")", "'+1"},
      {R"("-5")", "'-5"},
      {R"("@cmd")", "'@cmd"},
      {R"("\tx")", "'\tx"},
      {R"("\rx")", " x"},  // CR becomes a blank before the guard looks
      {R"("=a,b")", "\"'=a,b\""},
      {R"("a\nb")", "\"a\nb\""},
      {R"("a\rb")", "a b"},
      {R"("a\u2028b")", "\"a\nb\""},
      {R"("x\u001b[31my")", "xy"},
      {"-5", "-5"},
      {"2.5", "2.5"},
      {"true", "true"},
      {"[1,\"a\"]", "\"[1,\"\"a\"\"]\""},
      {R"({"k":"\u0085"})", "\"{\"\"k\"\":\"\"\\u0085\"\"}\""},
  };
  for (const auto& c : cases) {
    // A null pointer stands for an absent member and gives the same empty cell as JSON null.
    if (c.value == nullptr) {
      EXPECT_EQ(csv_cell(nullptr), c.cell);
      continue;
    }
    const auto value = parsed(c.value);
    EXPECT_EQ(csv_cell(&value), c.cell) << c.value;
  }
}

}  // namespace
}  // namespace quenlor::render
