// Tables and record views: columns, cells, fitting to the width, nesting and text safety.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cli/table.h"
#include "command_inputs.h"
#include "json/parse.h"

namespace quenlor::cli {
namespace {

using test::parse;

// A table of the items of a JSON array text, 1000 characters wide by default so that fitting takes
// nothing away.
std::string table(std::string_view items_text, std::uint64_t width = 1000,
                  std::optional<std::vector<std::string>> projection = std::nullopt) {
  const auto items = parse(items_text);
  const auto& array = items.as_array();
  return render_table(std::span(array.data(), array.size()), projection, width);
}

// The key/value view of a parsed value, with no prefix.
std::string record(std::string_view text, std::uint64_t width = 1000) {
  std::string out;
  render_record(out, parse(text), "", width);
  return out;
}

TEST(Table, PreferredColumnsFirstAndNestedMembersLeftOut) {
  // id precedes status as in the preferred list; the ID column is two wide because widths start at
  // the header's size.
  EXPECT_EQ(table(R"([{"status":"open","id":7,"note":"x"}])"), "ID  STATUS  NOTE\n7   open    x\n");
  // owner is an object and tags holds one, so neither becomes a column, while the flat array is
  // joined.
  EXPECT_EQ(table(R"([{"id":1,"owner":{"name":"A"},"tags":[{"a":1}],"flat":[1,"a",null]}])"),
            "ID  FLAT\n1   1, a, —\n");
  EXPECT_EQ(table(R"([{"id":1,"owner":{"name":"A"}}])", 1000, std::vector<std::string>{"owner.name", "id"}),
            "OWNER.NAME  ID\nA           1\n");
  EXPECT_EQ(table(R"([{"a.b":1,"a":{"b":2}}])"), "A.B\n2\n") << "a dotted name is read as a path";
}

TEST(Table, ItemsThatAreNotRecords) {
  // No item is an object, so each goes on a line of its own; sanitizing turns the tab into a
  // blank.
  EXPECT_EQ(table(R"(["x","y\tz",3])"), "x\ny z\n3\n");
  EXPECT_EQ(table(R"([{"id":1},"loose"])"), "ID\n1\n\n") << "a row of empty cells, its trailing blanks removed";
  // The only member is nested, which leaves no column and shows the whole item as compact JSON.
  EXPECT_EQ(table(R"([{"o":{"x":1}}])"), "{\"o\":{\"x\":1}}\n");
}

TEST(Table, FittingDropsColumnsThenShortensTheLast) {
  const std::string twenty(20, 'x');
  std::string item = "[{";
  for (char c = 'a'; c <= 'e'; ++c) item += fmt::format("\"{}\":\"{}\",", c, twenty);
  item.back() = '}';
  item += "]";
  // At 60, three of five 20-character columns are dropped; A is padded to 20 and the gap adds two,
  // hence 21 blanks before B.
  const std::string fitted = table(item, 60);
  EXPECT_EQ(fitted.substr(0, fitted.find('\n')), "A" + std::string(21, ' ') + "B");

  const std::string long48(48, 'y');
  // Two 48-character columns at 60 narrow the last one to 10: nine characters and the mark.
  const std::string two = table(fmt::format(R"([{{"a":"{}","b":"{}"}}])", long48, long48), 60);
  EXPECT_EQ(two, "A" + std::string(49, ' ') + "B\n" + long48 + "  " + std::string(9, 'y') + "…\n");

  // A long cell of characters of two bytes, cut at the widest column and when the column narrows.
  std::string e60;
  for (int i = 0; i < 60; ++i) e60 += "é";
  const std::string item60 = fmt::format(R"([{{"a":"{}"}}])", e60);
  // The 49 kept characters exceed the 48 the column allows, so 47 two-byte characters (94 bytes)
  // remain before the mark.
  EXPECT_EQ(table(item60), "A\n" + e60.substr(0, 47 * 2) + "…\n");
  // At width 20 the single column cannot be dropped and narrows to 20, leaving 19 characters.
  EXPECT_EQ(table(item60, 20), "A\n" + e60.substr(0, 19 * 2) + "…\n");
}

TEST(Cells, TextsAndTruncation) {
  EXPECT_EQ(cell_text(parse("null")), "—");
  EXPECT_EQ(cell_text(parse("true")), "true");
  EXPECT_EQ(cell_text(parse(R"([1,"a",null])")), "1, a, —");
  EXPECT_EQ(cell_text(parse("[]")), "");
  EXPECT_EQ(cell_text(parse(R"([{"a":1}])")), "[{\"a\":1}]");
  EXPECT_EQ(cell_text(parse(R"("a\u001b[31mred\u0007")")), "ared");

  EXPECT_EQ(truncate_text("abcd", 4), "abcd");
  EXPECT_EQ(truncate_text("abcde", 4), "abc…");
  EXPECT_EQ(truncate_text("ééé", 2), "é…");
  EXPECT_EQ(truncate_text("abc", 1), "…");
  EXPECT_EQ(truncate_text("abc", 0), "…");
  // Both cells are padded to 3 and set two apart, and the padding after b is trimmed.
  EXPECT_EQ(table_row(std::vector<std::size_t>{3, 3}, std::vector<std::string>{"a", "b"}), "a    b\n");
}

TEST(RecordView, NestedRecordsAndTables) {
  EXPECT_EQ(record(R"({"id":1,"tags":[{"n":"a"}],"addr":{"city":"X"}})"),
            "id    1\n"
            "tags\n"
            "  N\n"
            "  a\n"
            "addr.city  X\n");
  EXPECT_EQ(record("{}"), "");
  EXPECT_EQ(record("5"), "5\n");
  const std::string long_key(30, 'k');
  // The 30-byte key exceeds the cap of 28 and shows whole, while a is padded to 28.
  EXPECT_EQ(record(fmt::format(R"({{"{}":1,"a":2}})", long_key)),
            long_key + "  1\na" + std::string(27, ' ') + "  2\n");
  EXPECT_EQ(record(R"({"a":"0123456789abcdef"})", 5), "a  012345678…\n")
      << "the value keeps at least ten characters";
  // The raw key is eight bytes but shows as two characters, so six blanks of padding and two of
  // gap follow it.
  EXPECT_EQ(record("{\"x\\u001b]0;t\\u0007y\":\"\\u009b2Jz\"}"), "xy        z\n")
      << "the key width counts the raw name's bytes";
}

}  // namespace
}  // namespace quenlor::cli
