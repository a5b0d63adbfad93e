/*
 * Checks local search from the query's words to the ranked list: how tokens splits and lowers, how
 * score adds points, and how search orders and limits hits. Then the packed record form is written
 * and read back, the built-in registry's packed texts are compared with lowering each entry and
 * with two other ways of ranking, and a few built-in rankings are checked with their scores.
 */
#include "ops/search.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ops/embedded_catalog.h"
#include "ops/registry.h"
#include "ops/search_texts.h"
#include "unicode/case.h"

namespace quenlor::ops {
namespace {

using namespace std::string_literals;

// Builds a bare GET operation; a tool name, when given, comes with an agent entry of revision 1.
SharedOperation op(std::string id, std::string summary, std::optional<std::string> about = {},
                   std::optional<std::string> tool = {}) {
  auto o = std::make_shared<Operation>();
  o->id = std::move(id);
  o->summary = std::move(summary);
  o->about = std::move(about);
  o->method = Method::GET;
  o->path = "/x";
  o->class_ = Class::read;
  o->page = Page::none;
  if (tool) o->agent = AgentEntry{.tool = *tool, .rev = 1};
  return o;
}

std::vector<std::string> ids(const std::vector<SharedOperation>& ops) {
  std::vector<std::string> out;
  for (const auto& o : ops) out.push_back(o->id);
  return out;
}

TEST(SearchTokens, SplitsAtUnicodeWhiteSpaceOnlyAndLowerCasesFully) {
  using Words = std::vector<std::string>;
  // No-break and ideographic spaces split like blanks; capital sigma lowers to final ς at a word's
  // end and to σ elsewhere, and ß stays while SS lowers to ss, so those spellings remain different
  // words.
  const std::pair<std::string, Words> cases[] = {
      {"Invite a contact", {"invite", "a", "contact"}},
      {"  \tList\u00A0clients\u3000\n", {"list", "clients"}},
      {"a\u0085b\u1680c\u2000d\u200Ae\u2028f\u2029g\u202Fh\u205Fi\vj\fk\rl",
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}},
      {"clients.getClient", {"clients.getclient"}},
      {"a,b;c/d-e", {"a,b;c/d-e"}},
      {"zero\u200Bwidth", {"zero\u200Bwidth"}},  // U+200B is no white space
      {"\u0130stanbul", {"i\u0307stanbul"}},     // one character becomes two
      {"\u039F\u0394\u039F\u03A3 \u03A3\u0391", {"\u03BF\u03B4\u03BF\u03C2", "\u03C3\u03B1"}},
      {"STRASSE stra\u00DFe", {"strasse", "stra\u00DFe"}},
      {"", {}},
      {" \t\n\u3000 ", {}},
  };
  for (const auto& [query, words] : cases) EXPECT_EQ(tokens(query), words) << query;
}

TEST(SearchScore, EachWordCountsOnceForTheFirstTextThatHoldsIt) {
  const auto invite = op("auth-and-tenancy.inviteContact", "Invite a contact to the portal",
                         "Sends the contact an email with a sign-in link.", "quenlor_invite_portal_user");
  const auto bare = op("clients.listClients", "List Clients");

  struct Case {
    const Operation& operation;
    const char* query;
    std::optional<std::uint32_t> expected;
  };
  // The invite id lowers to "auth-and-tenancy.invitecontact": "INVITE Portal EMAIL" gives 4 + 3 +
  // 1 = 8, and "list clients list" no longer equals the summary, so it gets 4 + 4 + 4 with no
  // bonus.
  const Case cases[] = {
      {*invite, "invitecontact", 4},        // id
      {*invite, "portal", 3},               // summary, not the tool as well
      {*invite, "user", 2},                 // tool
      {*invite, "email", 1},                // about
      {*invite, "contact", 4},              // id and summary: 4, not 7
      {*invite, "contact contact", 8},      // a word given twice counts twice
      {*invite, "INVITE Portal EMAIL", 8},  // case plays no part
      {*invite, "invite nowhere", std::nullopt},
      {*bare, "list clients", 108},    // the summary equals the query
      {*bare, "List   Clients", 108},  // words are joined by one blank
      {*bare, "list clients list", 12},
      {*bare, "list", 4},
      {*bare, "email", std::nullopt},  // no about and no tool: nothing to find it in
  };
  for (const auto& c : cases) EXPECT_EQ(score(c.operation, tokens(c.query)), c.expected) << c.query;
}

TEST(Search, RanksByScoreThenSummaryBytesThenId) {
  const std::vector<SharedOperation> ops = {
      op("b.listThings", "List things"),                // 100 + 4 + 4
      op("x.listThingsAll", "Any thingz"),              // 4 + 4, ten bytes
      op("c.list", "Things"),                           // 4 + 3
      op("x.listThings", "Any things"),                 // 4 + 4, ten bytes, an id that is a prefix
      op("a.listThings", "List things"),                // as b.listThings: the id decides
      op("z.other", "Nothing here", "list of things"),  // 1 + 1
      op("y.listThings", "Short"),                      // 4 + 4, the shortest summary
      op("z.unrelated", "Other"),
  };
  // a and b tie at 108 with 11-byte summaries, so the id decides; the 8-point hits follow by
  // summary bytes (5, 10, 10), with "x.listThings" before its extension; z.unrelated holds neither
  // word.
  EXPECT_EQ(ids(search(ops, "list things", 10)),
            (std::vector<std::string>{"a.listThings", "b.listThings", "y.listThings", "x.listThings",
                                      "x.listThingsAll", "c.list", "z.other"}));
  // A limit cuts the same order after three.
  EXPECT_EQ(ids(search(ops, "list things", 3)),
            (std::vector<std::string>{"a.listThings", "b.listThings", "y.listThings"}));
  EXPECT_TRUE(search(ops, "list things", 0).empty());
  EXPECT_TRUE(search(ops, "", 10).empty());
  EXPECT_TRUE(search(ops, " \u3000\t", 10).empty());
  EXPECT_TRUE(search(ops, "list nowhere", 10).empty());
  EXPECT_TRUE(search({}, "list", 10).empty());
}

TEST(Search, OrdersByTheSummaryAsWrittenNotLowerCased) {
  // U+0130 is two bytes, and three once lower-cased: "\u0130\u0130 x" is 6 bytes as written
  // (8 lower-cased), "abcdefg x" 9 bytes.
  const std::vector<SharedOperation> ops = {op("a.one", "abcdefg x"), op("a.two", "\u0130\u0130 x")};
  // Both ids hold "a.", scoring 4 each, so summary size decides.
  EXPECT_EQ(ids(search(ops, "a.", 10)), (std::vector<std::string>{"a.two", "a.one"}));
}

TEST(Search, KeepsTheGivenOrderAmongEqualEntries) {
  const auto first = op("a.same", "Same");
  const auto second = op("a.same", "Same");
  const std::vector<SharedOperation> ops = {first, second};
  // The two entries tie on every key; the one given first stays first, checked by pointer.
  const auto found = search(ops, "same", 10);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], first);
  EXPECT_EQ(found[1], second);
}

// ---- the search texts packed when the program is built ----

void expect_same_texts(const SearchTexts& got, const SearchTexts& want, std::string_view what) {
  // Compares contents: the views point into different buffers.
  EXPECT_EQ(got.id, want.id) << what;
  EXPECT_EQ(got.summary, want.summary) << what;
  EXPECT_EQ(got.tool, want.tool) << what;
  EXPECT_EQ(got.about, want.about) << what;
  EXPECT_EQ(got.summary_size, want.summary_size) << what;
}

TEST(SearchRecords, PackLowerCasedTextsAndReadThemBack) {
  const auto full = op("a.InviteOne", "Invite \u0130stanbul", "About \u03A3\u0391", "quenlor_Invite");
  const auto bare = op("b.two", "Two");
  std::string packed;
  ASSERT_TRUE(append_search_record(packed, *full));
  ASSERT_TRUE(append_search_record(packed, *bare));
  EXPECT_EQ(packed,
            "a.inviteone\0invite i\u0307stanbul\0quenlor_invite\0about \u03C3\u03B1\0"
            "16\0b.two\0two\0\0\0"
            "3\0"s);

  // The records are views into packed, which outlives them here.
  const auto records = read_search_records(packed);
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 2u);
  const LoweredTexts full_texts(*full);
  const LoweredTexts bare_texts(*bare);
  expect_same_texts((*records)[0], full_texts.view(), "a.InviteOne");
  expect_same_texts((*records)[1], bare_texts.view(), "b.two");
  // An empty text is zero records, not a failure.
  EXPECT_EQ(read_search_records("")->size(), 0u);
}

TEST(SearchRecords, RefuseATextWithANulAndRecordsCutShort) {
  std::string packed;
  // The s suffix keeps the NUL inside the summary.
  const auto nul = append_search_record(packed, *op("a.one", "Zero\0byte"s));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(), "the summary holds a NUL character");

  // A size needs at least one digit, nothing but digits and its closing NUL, and every record
  // needs all five fields.
  const std::string broken[] = {
      "a\0b\0c\0d\0"s,  // no summary size
      "a\0b\0c\0d\0"
      "3"s,               // the size is not ended
      "a\0b\0c\0d\0\0"s,  // an empty size
      "a\0b\0c\0d\0"
      "3x\0"s,  // a size that is not a number
      "a\0b\0c\0d\0"
      "3\0e"s,  // a second record cut short
  };
  for (const auto& text : broken) EXPECT_FALSE(read_search_records(text)) << text.size();
}

TEST(RegistrySearch, TextsPackedAtBuildTimeAreTheLowerCasingOfEveryEntry) {
  const Registry& registry = Registry::builtin();
  ASSERT_FALSE(embedded_catalog().search.empty());
  const auto& texts = registry.search_texts();
  const auto& all = registry.all();
  // One record per entry, in the same order, so index i names the same operation in both.
  ASSERT_EQ(texts.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const LoweredTexts lowered(*all[i]);
    expect_same_texts(texts[i], lowered.view(), all[i]->id);
  }
}

TEST(RegistrySearch, TextsPackedAtBuildTimeRankAsTheEntriesDo) {
  const Registry& registry = Registry::builtin();
  const EmbeddedCatalog catalog = embedded_catalog();
  // The same catalog without its packed texts: they are made from the entries.
  EmbeddedCatalog without_texts = catalog;
  without_texts.search = {};
  const auto unpacked = Registry::embedded(without_texts);
  const char* const queries[] = {
      "create a client",
      "List clients",
      "invoice",
      "invite a contact",
      "client contact",
      "clients.getClient",
      "TAX Return",
      "e",
      "a.",
      "webhook secret",
      "time entry",
      "approval",
      "\u0130ndex \u03A3\u03A3",
      "zzzz",
      " \t",
  };
  for (const char* query : queries) {
    // Each query is ranked at each limit by the free search over every entry, by the registry with
    // packed texts and by the one without; all three must agree.
    for (const std::size_t limit : {1u, 10u, 1000u}) {
      const auto want = ids(search(registry.all(), query, limit));
      EXPECT_EQ(ids(registry.search(query, limit)), want) << query << " " << limit;
      EXPECT_EQ(ids(unpacked->search(query, limit)), want) << query << " " << limit;
    }
  }
}

// ---- the built-in catalog ----

struct Ranked {
  std::string id;
  std::uint32_t score;
  friend bool operator==(const Ranked&, const Ranked&) = default;
  // Lets gtest print id and score on a failed comparison.
  friend std::ostream& operator<<(std::ostream& out, const Ranked& r) { return out << r.id << " " << r.score; }
};

std::vector<Ranked> ranked(std::string_view query, std::size_t limit) {
  std::vector<Ranked> out;
  for (const auto& o : Registry::builtin().search(query, limit)) {
    // The score is computed again from the operation.
    out.push_back({o->id, score(*o, tokens(query)).value_or(0)});
  }
  return out;
}

TEST(RegistrySearch, AWholeSummaryOutweighsEverythingAndTiesGoToShortSummariesThenIds) {
  // The first summary equals the query: 100 + 4 + 4. The next two score 8 with 16-byte summaries,
  // as checked below, so "clients.listClientTags" precedes "clients.readProspectList" by id.
  EXPECT_EQ(ranked("List clients", 3),
            (std::vector<Ranked>{
                {"clients.listClients", 108}, {"clients.listClientTags", 8}, {"clients.readProspectList", 8}}));
  const auto& registry = Registry::builtin();
  EXPECT_EQ(registry.get("clients.listClientTags")->summary.size(), 16u);
  EXPECT_EQ(registry.get("clients.readProspectList")->summary.size(), 16u);

  // 100 for the summary plus 4 each for "create", "a" and "client", all within the lowered id
  // "clients.createclient".
  EXPECT_EQ(ranked("Create a client", 1), (std::vector<Ranked>{{"clients.createClient", 112}}));
}

TEST(RegistrySearch, PunctuatedWordIsOneWordMatchedInIds) {
  const auto found = ranked("clients.getClient", 1000);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front(), (Ranked{"clients.getClient", 4}));
  std::size_t containing = 0;
  for (const auto& o : Registry::builtin().all()) {
    // A bool adds as 0 or 1.
    containing += unicode::to_lower(o->id).find("clients.getclient") != std::string::npos;
  }
  // The count matches the ids holding the word and every hit scores 4, so no hit comes from
  // another text.
  EXPECT_EQ(found.size(), containing);
  for (const auto& r : found) EXPECT_EQ(r.score, 4u) << r.id;
}

TEST(RegistrySearch, LimitsAndWordsFoundNowhere) {
  EXPECT_EQ(Registry::builtin().search("client", 3).size(), 3u);
  EXPECT_TRUE(Registry::builtin().search("client", 0).empty());
  // "zqxj" occurs nowhere, so even the operation whose summary equals the other words drops out.
  EXPECT_TRUE(Registry::builtin().search("list clients zqxj", 10).empty());
  EXPECT_TRUE(Registry::builtin().search(" \t", 10).empty());
}

}  // namespace
}  // namespace quenlor::ops
