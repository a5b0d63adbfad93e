// Loading a registry from small texts: the checks of the index, lazy entries and lookups.

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ops/registry.h"

namespace quenlor::ops {
namespace {

// Builds one catalog entry as JSON with a fixed method, path, class and page and no params;
// doubled braces are fmt's escapes for literal braces, and the id and summary are pasted in
// unescaped.
std::string entry(std::string_view id, std::string_view summary = "An operation") {
  return fmt::format(R"({{"id":"{}","summary":"{}","method":"GET","path":"/x","class":"read",)"
                     R"("page":"none","params":[]}})",
                     id, summary);
}

// A catalog of entries back to back, and an index whose spans cover them in order.
struct Texts {
  // The JSON index: ids, spans, the fixed commands and any extra keys.
  std::string index;
  // The entries back to back, which the spans point into.
  std::string text;
};

// Each pair gives the id listed in the index and the entry text stored for it, so a test can list
// ids that differ from the entries' own. A span is [start, length], with start being the text size
// before the entry: entries of 120 and 118 bytes give [0,120],[120,118]. `extra` is pasted just
// before "commands", so it must end with a comma.
Texts pack(const std::vector<std::pair<std::string, std::string>>& id_and_entry, std::string_view extra = "") {
  Texts out;
  std::string ids, spans;
  for (const auto& [id, e] : id_and_entry) {
    ids += fmt::format("{}\"{}\"", ids.empty() ? "" : ",", id);
    spans += fmt::format("{}[{},{}]", spans.empty() ? "" : ",", out.text.size(), e.size());
    out.text += e;
  }
  out.index = fmt::format(
      R"({{"catalogRevision":"r1","apiVersion":"1.0.0","ids":[{}],"spans":[{}],{})"
      R"("commands":[{{"path":"x list","op":"a.list"}},{{"path":"x get","op":"a.get","args":["xId"]}}]}})",
      ids, spans, extra);
  return out;
}

// Registry::read returns a bad index as an error value the test can compare, where load stops the
// program, as the death tests show.
std::string read_error(std::string_view index, std::string_view text = "") {
  auto registry = Registry::read(index, text);
  return registry ? std::string("loaded") : registry.error();
}

// The one message given by every check of ids against spans or ops.
constexpr std::string_view mismatch = "registry ids must be sorted and match ops one to one";

TEST(Registry, LoadsAnIndexAndReadsEntriesOnDemand) {
  const Texts t = pack({{"a.get", entry("a.get", "Get one")}, {"a.list", entry("a.list", "List")}});
  const auto registry = Registry::load(t.index, t.text);
  EXPECT_EQ(registry->catalog_revision(), "r1");
  EXPECT_EQ(registry->api_version(), "1.0.0");
  EXPECT_EQ(registry->ids(), (std::vector<std::string_view>{"a.get", "a.list"}));
  ASSERT_EQ(registry->commands().size(), 2u);
  EXPECT_EQ(registry->commands()[1].args, std::vector<std::string>{"xId"});

  const auto get = registry->get("a.get");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->summary, "Get one");
  // Pointer equality: the second lookup returns the operation already read.
  EXPECT_EQ(registry->get("a.get"), get) << "the same shared operation, read once";
  const auto& all = registry->all();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], get);
  EXPECT_EQ(all[1]->id, "a.list");
  EXPECT_EQ(registry->get("a.list"), all[1]);
}

TEST(Registry, LookupIsExact) {
  const Texts t = pack({{"a.get", entry("a.get")}, {"a.list", entry("a.list")}});
  const auto registry = Registry::load(t.index, t.text);
  // Case changes, prefixes, a longer id and the empty string all miss.
  for (const auto* id : {"A.get", "a.Get", "a", "a.", "a.gets", "", "a.lis", "b.get"}) {
    EXPECT_FALSE(registry->get(id)) << id;
  }
  // With no ids, an index needs neither spans nor ops.
  const auto empty = Registry::load(R"({"catalogRevision":"","apiVersion":"","ids":[],"commands":[]})", "");
  EXPECT_FALSE(empty->get(""));
  EXPECT_TRUE(empty->all().empty());
}

TEST(Registry, FindsEveryIdInByteOrder) {
  // "-" sorts before ".", and bytes above 0x7F after every ASCII byte.
  const std::vector<std::string> ids = {"a.x", "b-c.x", "b.x", "b.y", "c.\xC3\xA9", "d.x", "e.x"};
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& id : ids) entries.emplace_back(id, entry(id));
  const Texts t = pack(entries);
  const auto registry = Registry::load(t.index, t.text);
  for (const auto& id : ids) {
    const auto found = registry->get(id);
    ASSERT_TRUE(found) << id;
    EXPECT_EQ(found->id, id);
  }
}

TEST(Registry, EqualNeighboursGiveTheLastOne) {
  // Equal neighbours count as sorted, so the index loads, and get picks the later of the two "a.x"
  // entries.
  const Texts t = pack({{"a.x", entry("a.x", "first")}, {"a.x", entry("a.x", "second")}, {"a.y", entry("a.y")}});
  const auto registry = Registry::load(t.index, t.text);
  ASSERT_TRUE(registry->get("a.x"));
  EXPECT_EQ(registry->get("a.x")->summary, "second");
}

TEST(Registry, EntriesFromOpsWhenThereAreNoSpans) {
  const std::string index =
      fmt::format(R"({{"catalogRevision":"r","apiVersion":"v","ids":["a.x","a.y"],"ops":[{},{}],"commands":[]}})",
                  entry("a.x", "from ops"), entry("a.y"));
  // With no spans, entries come from the inline ops array, so the text may be empty.
  const auto registry = Registry::load(index, "");
  ASSERT_TRUE(registry->get("a.x"));
  EXPECT_EQ(registry->get("a.x")->summary, "from ops");

  // With both, the spans win.
  const std::string text = entry("a.x", "from the text");
  const std::string both = fmt::format(
      R"({{"catalogRevision":"r","apiVersion":"v","ids":["a.x"],"ops":[{}],"spans":[[0,{}]],"commands":[]}})",
      entry("a.x", "from ops"), text.size());
  EXPECT_EQ(Registry::load(both, text)->get("a.x")->summary, "from the text");
}

TEST(Registry, UnknownIndexKeysAreSkipped) {
  // The unknown value nests arrays, an object and null, all of which must be passed over.
  const Texts t = pack({{"a.x", entry("a.x")}}, R"("extra":{"deep":[1,{"x":null}]},)");
  EXPECT_EQ(read_error(t.index, t.text), "loaded");
}

TEST(Registry, IndexErrors) {
  const Texts good = pack({{"a.x", entry("a.x")}, {"a.y", entry("a.y")}});
  const std::string prefix = R"({"catalogRevision":"r","apiVersion":"v",)";
  struct Case {
    const char* what;
    std::string index;
    std::string text;
    std::string error;
  };
  // In the overflow case start 1 plus length 2^64-1 exceeds any 64-bit size. "a\xC3\xA9" is 3
  // bytes whose last two form one character, so [0,2] ends and [2,1] starts inside it. Columns
  // count bytes from 1: the prefix is 40 bytes, so the bracket closing [0] lands at column 66.
  const std::vector<Case> cases = {
      {"fewer spans than ids", prefix + R"("ids":["a.x","a.y"],"spans":[[0,1]],"commands":[]})", "xx",
       std::string(mismatch)},
      {"ids out of order", prefix + R"("ids":["a.y","a.x"],"spans":[[0,1],[1,1]],"commands":[]})", "xx",
       std::string(mismatch)},
      {"a span past the end", prefix + R"("ids":["a.x"],"spans":[[1,2]],"commands":[]})", "xx",
       std::string(mismatch)},
      {"a span whose end overflows", prefix + R"("ids":["a.x"],"spans":[[1,18446744073709551615]],"commands":[]})",
       "xx", std::string(mismatch)},
      {"a span ending inside a character", prefix + R"("ids":["a.x"],"spans":[[0,2]],"commands":[]})", "a\xC3\xA9",
       std::string(mismatch)},
      {"a span starting inside a character", prefix + R"("ids":["a.x"],"spans":[[2,1]],"commands":[]})",
       "a\xC3\xA9", std::string(mismatch)},
      {"neither spans nor ops", prefix + R"("ids":["a.x"],"commands":[]})", "", std::string(mismatch)},
      {"fewer ops than ids", prefix + R"("ids":["a.x","a.y"],"ops":[1],"commands":[]})", "",
       std::string(mismatch)},
      {"no commands", prefix + R"("ids":[],"spans":[]})", "", "missing field `commands` at line 1 column 60"},
      {"no ids", prefix + R"("commands":[]})", "", "missing field `ids` at line 1 column 54"},
      {"a key twice", prefix + R"("ids":[],"ids":[],"commands":[]})", "",
       "duplicate field `ids` at line 1 column 54"},
      {"a short span", prefix + R"("ids":["a.x"],"spans":[[0]],"commands":[]})", "x",
       "invalid length 1, expected a tuple of size 2 at line 1 column 66"},
      {"text after the index", good.index + " x", good.text, "trailing characters at line 1 column"},
      {"not an object", "[]", "", "invalid length 0, expected struct Registry with 6 elements"},
  };
  for (const auto& c : cases) {
    const std::string error = read_error(c.index, c.text);
    // starts_with lets a case fix only the start of the message, as the trailing-characters case
    // does.
    EXPECT_TRUE(error.starts_with(c.error)) << c.what << ": " << error;
  }
  // Equal neighbours and overlapping or unordered spans pass.
  EXPECT_EQ(read_error(prefix + R"("ids":["a.x","a.x"],"spans":[[1,1],[0,2]],"commands":[]})", "xx"), "loaded");
}

TEST(RegistryDeathTest, BrokenIndexStopsTheProgram) {
  // The threadsafe style re-runs the test binary for each death check instead of forking the
  // running process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string index =
      R"({"catalogRevision":"r","apiVersion":"v","ids":["b.x","a.x"],"spans":[[0,0],[0,0]],"commands":[]})";
  // The JSON is well formed but its ids are out of order; load writes the build-time prefix, the
  // message and a line break before ending.
  EXPECT_DEATH(Registry::load(index, ""),
               "^the embedded registry was generated by build: registry ids must be sorted and "
               "match ops one to one\n");
}

TEST(RegistryDeathTest, ABrokenEntryStopsTheProgramOnlyWhenItIsRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The first entry lacks a summary, yet load succeeds: entries are parsed only when read.
  const Texts t = pack({{"a.bad", R"({"id":"a.bad","method":"GET"})"}, {"a.good", entry("a.good")}});
  const auto registry = Registry::load(t.index, t.text);
  ASSERT_TRUE(registry->get("a.good")) << "the broken entry is never read for another id";
  // Column 29 is the closing brace of the 29-byte entry; the dot is escaped because the pattern is
  // a regex.
  EXPECT_DEATH(registry->get("a.bad"),
               "^registry entry a\\.bad is invalid: missing field `summary` at line 1 column 29\n");
  // all() reads every entry, so it reaches the broken one.
  EXPECT_DEATH(registry->all(), "^registry entry a\\.bad is invalid");
}

}  // namespace
}  // namespace quenlor::ops
