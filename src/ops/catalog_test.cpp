// The catalog built into the program: its shape, its counts and the facts other commands rely on.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "json/parse.h"
#include "json/writer.h"
#include "ops/embedded_catalog.h"
#include "ops/registry.h"
#include "ops/search.h"

namespace quenlor::ops {
namespace {

namespace bj = boost::json;

// Every test reads the same built-in registry through this accessor, so all counts and facts below
// describe one catalog.
const Registry& registry() { return Registry::builtin(); }

// A missing id is recorded as a nonfatal failure with the id as its message, and the lookup result
// is returned unchanged for the caller to check.
SharedOperation op(std::string_view id) {
  auto found = registry().get(id);
  EXPECT_TRUE(found) << id;
  return found;
}

// Linear scan that returns the first parameter with this exact name, or nullptr when none matches;
// the pointer refers into o.params and lives as long as the operation does.
const Param* param(const Operation& o, std::string_view name) {
  for (const auto& p : o.params) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// Takes the id up to its first dot, so "firm-move.checkSwitch" gives "firm-move"; an id with no
// dot makes find return npos and substr keeps the whole id.
std::string_view area_of(std::string_view id) { return id.substr(0, id.find('.')); }

// The entry of `id` in the operation text, found through the packed ids and spans alone.
std::string_view entry_text(const EmbeddedCatalog& catalog, std::string_view id) {
  // Binary search, which is only valid because the packed ids are sorted in the same byte order
  // that IndexAndTextAgree checks.
  const auto at = std::lower_bound(catalog.ids.begin(), catalog.ids.end(), id);
  // An id that is absent, or only a near neighbour, yields an empty view rather than another
  // entry's text.
  if (at == catalog.ids.end() || *at != id) return {};
  // The position of the id in catalog.ids picks the matching (offset, length) pair, since ids and
  // spans are parallel arrays.
  const auto [offset, length] = catalog.spans[static_cast<std::size_t>(at - catalog.ids.begin())];
  return catalog.text.substr(offset, length);
}

// Hashes the text in one call and renders each digest byte as two lowercase hex digits, high
// nibble first, so byte 0xa5 becomes "a5" and a SHA-256 digest gives 64 characters.
std::string sha256_hex(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  // EVP_Digest returns 1 on success; on failure the failure is recorded, size stays 0 and the loop
  // yields an empty string, which cannot equal the revision.
  EXPECT_EQ(EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr), 1);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    constexpr char digits[] = "0123456789abcdef";
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 15];
  }
  return hex;
}

// ---- integrity of the packed texts ----

TEST(BuiltinCatalog, IndexAndTextAgree) {
  const EmbeddedCatalog catalog = embedded_catalog();
  const auto& ids = registry().ids();
  // A fatal assert here, because the later checks walk the ids and spans as parallel arrays and a
  // wrong count would make them misleading.
  ASSERT_EQ(ids.size(), 891u);
  // The four-iterator form of std::equal also fails when the lengths differ, not only when an
  // element differs.
  EXPECT_TRUE(std::equal(ids.begin(), ids.end(), catalog.ids.begin(), catalog.ids.end()));
  // string_view compares bytes as unsigned values, as the packer sorts them.
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  // adjacent_find only finds equal neighbours, so it proves uniqueness only together with the
  // sortedness check above.
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "ids are unique";

  // Spans are contiguous from 0 to the end, and each entry is one compact object with its own id.
  ASSERT_EQ(catalog.spans.size(), ids.size());
  // Holds where the next span must begin; it starts at 0 so the first entry must sit at the start
  // of the text.
  std::uint64_t next = 0;
  for (std::size_t i = 0; i < catalog.spans.size(); ++i) {
    const auto [offset, length] = catalog.spans[i];
    ASSERT_EQ(offset, next) << ids[i];
    const std::string_view entry = catalog.text.substr(offset, length);
    const auto tree = json::parse(entry);
    ASSERT_TRUE(tree) << ids[i];
    EXPECT_EQ(tree->as_object().at("id").as_string(), ids[i]);
    // Writing the parsed tree back must reproduce the span byte for byte, so an entry with extra
    // whitespace or a different layout fails here.
    EXPECT_EQ(json::to_text(*tree), entry) << ids[i] << " is written in compact form";
    next = offset + length;
  }
  // After the loop next is the end of the last span, so equality with the text size means no bytes
  // are left over after the last entry.
  EXPECT_EQ(next, catalog.text.size());

  const std::string& revision = registry().catalog_revision();
  EXPECT_TRUE(std::regex_match(revision, std::regex("[0-9a-f]{64}")));
  // The revision is the digest of the whole packed text, so changing any single entry changes the
  // revision.
  EXPECT_EQ(revision, sha256_hex(catalog.text));
  EXPECT_EQ(registry().api_version(), "1.0.0");
}

// The command table is built from what is packed beside each shortcut command; it must be what
// the operation's own entry says.
TEST(BuiltinCatalog, ShortcutCommandsCarryTheirOperationsSummaryAndClass) {
  const EmbeddedCatalog catalog = embedded_catalog();
  const auto& commands = registry().commands();
  // Packed commands and registry commands are compared by position, so both must keep the same
  // order.
  ASSERT_EQ(catalog.commands.size(), commands.size());
  ASSERT_FALSE(commands.empty());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const EmbeddedCommand& packed = catalog.commands[i];
    EXPECT_EQ(commands[i].path, packed.path);
    EXPECT_EQ(commands[i].op, packed.op);
    EXPECT_TRUE(
        std::equal(commands[i].args.begin(), commands[i].args.end(), packed.args.begin(), packed.args.end()))
        << packed.path;

    // The entry is parsed straight from the packed text through entry_text, independent of the
    // registry, so it serves as the reference for both the packed facts and the shown ones.
    const auto entry = Operation::from_json(entry_text(catalog, packed.op));
    ASSERT_TRUE(entry) << packed.op;
    // What is packed is what the entry says, and what the registry shows is what is packed.
    const auto& agent = (*entry)->agent;
    EXPECT_EQ(packed.summary, (*entry)->summary) << packed.path;
    EXPECT_EQ(packed.class_, (*entry)->class_) << packed.path;
    // The agents flag must be true exactly when the entry has an agent block; risk and approval
    // are compared only in that case.
    EXPECT_EQ(packed.agents, agent.has_value()) << packed.path;
    if (agent) {
      EXPECT_EQ(packed.risk, agent->risk) << packed.path;
      // The packed approval is compared with effective_approval() and not with the raw approval
      // field of the entry.
      EXPECT_EQ(packed.approval, agent->effective_approval()) << packed.path;
    }
    // command_operation(i) is the registry's view of the i-th command, checked against the entry
    // and the packed facts so that all three agree.
    const auto shown = registry().command_operation(i);
    ASSERT_TRUE(shown) << packed.path;
    EXPECT_EQ(shown->summary, (*entry)->summary) << packed.path;
    EXPECT_EQ(shown->class_, packed.class_) << packed.path;
    EXPECT_EQ(shown->agents, packed.agents) << packed.path;
    EXPECT_EQ(shown->risk, packed.risk) << packed.path;
    EXPECT_EQ(shown->approval, packed.approval) << packed.path;
  }
}

TEST(BuiltinCatalog, EntrySizesAndAllowedValueListsSpanTheirRanges) {
  // Entries are measured as they are built in: the compact text of each span.
  const EmbeddedCatalog catalog = embedded_catalog();
  // smallest starts at the largest value so the first span always replaces it; largest starts at 0
  // for the same reason.
  std::uint64_t smallest = std::numeric_limits<std::uint64_t>::max(), largest = 0;
  for (const EntrySpan& span : catalog.spans) {
    const std::uint64_t length = span.second;
    smallest = std::min(smallest, length);
    largest = std::max(largest, length);
  }
  EXPECT_EQ(smallest, 155u);
  EXPECT_EQ(largest, 2654u);
  // Counts every byte with the high bit set; the message's four characters over 12 bytes means
  // three bytes each in the encoding.
  EXPECT_EQ(std::count_if(catalog.text.begin(), catalog.text.end(),
                          [](char c) { return static_cast<unsigned char>(c) >= 0x80; }),
            12)
      << "four typographic characters in descriptions";

  std::size_t shortest_list = std::numeric_limits<std::size_t>::max(), longest_list = 0;
  for (const auto& o : registry().all()) {
    for (const auto& p : o->params) {
      // Parameters with no allowed list are skipped, so the shortest list measured is a real list
      // with at least one value.
      if (p.allowed.empty()) continue;
      shortest_list = std::min(shortest_list, p.allowed.size());
      longest_list = std::max(longest_list, p.allowed.size());
    }
  }
  EXPECT_EQ(shortest_list, 1u);
  EXPECT_EQ(longest_list, 91u);
}

TEST(BuiltinCatalog, ShortcutCommands) {
  // The rows are in the registry's command order, since the loop below compares them by index.
  const std::vector<std::tuple<std::string, std::string, std::vector<std::string>>> expected = {
      {"clients list", "clients.listClients", {}},
      {"clients get", "clients.getClient", {"clientId"}},
      {"clients create", "clients.createClient", {}},
      {"clients update", "clients.updateClient", {"clientId"}},
      {"contacts get", "clients.getContact", {"clientId", "contactId"}},
      {"contacts add", "clients.createContact", {"clientId"}},
      {"contacts invite", "auth-and-tenancy.inviteContact", {"clientId"}},
      {"tasks list", "tasks.listQueue", {}},
      {"tasks get", "tasks.getTask", {"taskId"}},
      {"tasks create", "tasks.createTask", {}},
      {"tasks update", "tasks.updateTask", {"taskId"}},
      {"requests list", "documents.listDocumentRequests", {}},
      {"requests create", "documents.createDocumentRequest", {}},
      {"messages list", "messaging.listConversations", {}},
      {"messages get", "messaging.getConversation", {"conversationId"}},
      {"messages send", "messaging.sendMessage", {"conversationId"}},
      {"invoices list", "billing.listInvoices", {}},
      {"invoices get", "billing.getInvoice", {"invoiceId"}},
      {"invoices send", "billing.sendInvoice", {"invoiceId"}},
      {"engagements list", "engagements.listEngagements", {}},
      {"engagements get", "engagements.getEngagement", {"engagementId"}},
      {"staff list", "auth-and-tenancy.listStaffMembers", {}},
  };
  const auto& commands = registry().commands();
  ASSERT_EQ(commands.size(), expected.size());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const auto& [path, op_id, args] = expected[i];
    EXPECT_EQ(commands[i].path, path);
    EXPECT_EQ(commands[i].op, op_id);
    EXPECT_EQ(commands[i].args, args);
    const auto o = registry().get(op_id);
    ASSERT_TRUE(o) << op_id;
    // The verb is whatever follows the first space, so "contacts invite" gives "invite"; a path
    // without a space would make npos + 1 wrap to 0 and keep the whole path.
    const std::string verb = path.substr(path.find(' ') + 1);
    // Only the list and get verbs may map to read operations; every other verb, such as send,
    // invite or update, must map to a write.
    EXPECT_EQ(o->class_, verb == "list" || verb == "get" ? Class::read : Class::write) << path;
    // Each positional argument of a shortcut must name a parameter of its operation.
    for (const auto& arg : args) EXPECT_TRUE(param(*o, arg)) << path << " " << arg;
    if (verb == "list") {
      EXPECT_NE(o->page, Page::none) << path << " must page for --all";
    }
  }
}

// ---- aggregate counts ----

// Counts of the whole catalog, by words as written in the entries.
std::map<std::string, int> count_catalog() {
  // Keys are phrases built from the entry's own words; operator[] starts a new key at 0, so a
  // phrase that never occurs is simply absent.
  std::map<std::string, int> c;
  const EmbeddedCatalog catalog = embedded_catalog();
  for (const auto& [offset, length] : catalog.spans) {
    // Reads the raw packed entries, not the registry, so the counts describe the text exactly as
    // written, including key order and number spelling.
    const auto entry = json::parse(catalog.text.substr(offset, length));
    const auto& o = entry->as_object();
    const auto word = [](const bj::value& v) { return std::string(v.as_string()); };
    ++c["operations"];
    ++c["area " + std::string(area_of(o.at("id").as_string()))];
    ++c["method " + word(o.at("method"))];
    ++c["class " + word(o.at("class"))];
    ++c["page " + word(o.at("page"))];
    // Entries without a body key are counted as "body none", so the three body counts add up to
    // the operation count.
    ++c["body " + (o.contains("body") ? word(o.at("body")) : "none")];
    if (o.contains("about")) ++c["about"];
    const auto& params = o.at("params").as_array();
    if (params.empty()) ++c["without params"];
    // A running maximum kept in the same map, which starts at 0 the first time it is read.
    c["largest params"] = std::max<int>(c["largest params"], static_cast<int>(params.size()));
    for (const auto& pv : params) {
      const auto& p = pv.as_object();
      ++c["params"];
      // Counts each key of each parameter, so "key n" equal to "params" shows that every parameter
      // has a name.
      for (const auto& member : p) ++c["key " + std::string(member.key())];
      ++c["in " + word(p.at("in"))];
      const std::string t = word(p.at("t"));
      ++c["t " + t];
      // The format is paired with the type, for example "fmt uuid on string", so a format on an
      // unexpected type shows up as its own key.
      if (p.contains("fmt")) ++c["fmt " + word(p.at("fmt")) + " on " + t];
      for (std::string_view bound : {"min", "max"}) {
        if (p.contains(bound)) ++c[std::string(bound) + " on " + t];
      }
      for (std::string_view bound : {"minLen", "maxLen", "enum"}) {
        if (p.contains(bound)) ++c[std::string(bound) + " on " + t];
      }
      // Boost.JSON reads "5" as an integer and "5.0" as a double, so this counts bounds written
      // without a fractional part.
      for (std::string_view bound : {"min", "max", "minLen", "maxLen"}) {
        if (p.contains(bound) && !p.at(bound).is_double()) ++c["bound without a fraction"];
      }
      if (p.contains("minLen") && p.at("minLen").as_double() == 1.0) ++c["minLen 1.0"];
      // Counts parameters whose lower bound is above their upper bound.
      if (p.contains("min") && p.at("min").as_double() > p.at("max").as_double()) ++c["min above max"];
      if (p.contains("enum")) {
        const auto n = static_cast<int>(p.at("enum").as_array().size());
        // Enum sizes must lie between 1 and 91, the same range the allowed-list test finds.
        if (n < 1 || n > 91) ++c["enum size out of range"];
      }
      for (std::string_view flag : {"req", "null"}) {
        // The req and null flags are written only when true; a flag present with the value false
        // is counted here.
        if (p.contains(flag) && !p.at(flag).as_bool()) ++c["flag written false"];
      }
      if (p.contains("req") && p.contains("null")) ++c["required and nullable"];
      if (p.contains("def")) {
        const auto& d = p.at("def");
        // Classifies the default by its JSON kind; a double or any other kind falls into "def
        // other".
        ++c[d.is_int64() || d.is_uint64() ? "def whole number"
            : d.is_string()               ? "def string"
            : d.is_bool()                 ? "def boolean"
            : d.is_array()                ? "def array"
            : d.is_object()               ? "def object"
            : d.is_null()                 ? "def null"
                                          : "def other"];
        // A required parameter carrying a default is counted so the test can require that none
        // exists.
        if (p.contains("req")) ++c["required with a default"];
        // A null default must sit only on a parameter that is nullable and not required.
        if (d.is_null() && (p.contains("req") || !p.contains("null"))) ++c["null default misplaced"];
      }
      // Keys stand in declared order.
      constexpr std::array<std::string_view, 13> order = {"n",   "in",  "t",      "req",    "null", "enum", "fmt",
                                                          "min", "max", "minLen", "maxLen", "def",  "d"};
      // at only moves forward, so each key is searched for from the position of the previous key.
      // For keys n, t, in: n matches at 0, t at 2, in is not found after 2, so at reaches the end
      // and the key is counted. Once at is at the end, every later key counts too, and so does any
      // key not in the list.
      std::size_t at = 0;
      for (const auto& member : p) {
        while (at < order.size() && order[at] != member.key()) ++at;
        if (at == order.size()) ++c["param key out of order"];
      }
    }
    if (o.contains("agent")) {
      const auto& a = o.at("agent").as_object();
      ++c["agent"];
      ++c["area with agent " + std::string(area_of(o.at("id").as_string()))];
      for (std::string_view fact : {"risk", "approval", "idem", "exec", "out"}) {
        // Each of the five facts is counted as "fact value", for example "risk read" or "exec
        // inline".
        ++c[std::string(fact) + " " + word(a.at(fact))];
      }
      // The revision is converted to an unsigned whole number and must lie between 1 and 13.
      const auto rev = a.at("rev").to_number<std::uint64_t>();
      if (rev < 1 || rev > 13) ++c["rev out of range"];
      if (rev == 1) ++c["rev 1"];
      if (rev == 13) ++c["rev 13"];
      if (a.contains("minApproval")) {
        ++c["minApproval"];
        // minApproval, when present, must be the last member of the agent object.
        if (std::prev(a.end())->key() != "minApproval") ++c["minApproval not last"];
      }
    }
  }
  return c;
}

TEST(BuiltinCatalog, AggregateCounts) {
  const auto c = count_catalog();
  const std::map<std::string, int> expected = {
      {"operations", 891},
      {"agent", 744},
      {"without params", 82},
      {"params", 2859},
      {"largest params", 20},
      {"about", 492},
      {"method POST", 380},
      {"method GET", 325},
      {"method PATCH", 79},
      {"method DELETE", 56},
      {"method PUT", 51},
      {"class write", 543},
      {"class read", 340},
      {"class run", 8},
      {"page none", 799},
      {"page cursor", 74},
      {"page page", 18},
      {"body fields", 490},
      {"body raw", 7},
      {"body none", 394},
      {"key n", 2859},
      {"key in", 2859},
      {"key t", 2859},
      {"key req", 1521},
      {"key fmt", 1289},
      {"key null", 661},
      {"key maxLen", 514},
      {"key minLen", 332},
      {"key min", 268},
      {"key max", 268},
      {"key enum", 248},
      {"key def", 191},
      {"key d", 49},
      {"required and nullable", 62},
      {"in body", 1676},
      {"in path", 583},
      {"in query", 550},
      {"in header", 50},
      {"t string", 2161},
      {"t integer", 272},
      {"t boolean", 199},
      {"t array", 141},
      {"t object", 78},
      {"t json", 6},
      {"t number", 2},
      {"fmt uuid on string", 1082},
      {"fmt date-time on string", 108},
      {"fmt date on string", 82},
      {"fmt email on string", 12},
      {"fmt uri on string", 5},
      {"min on integer", 266},
      {"max on integer", 266},
      {"min on number", 2},
      {"max on number", 2},
      {"minLen on string", 332},
      {"maxLen on string", 514},
      {"enum on string", 248},
      {"minLen 1.0", 317},
      {"def whole number", 90},
      {"def string", 41},
      {"def boolean", 31},
      {"def array", 20},
      {"def object", 3},
      {"def null", 6},
      {"risk sensitive", 357},
      {"risk read", 154},
      {"risk high_risk", 139},
      {"risk routine_write", 94},
      {"approval allow", 589},
      {"approval confirm", 105},
      {"approval fresh_sign_in", 50},
      {"idem optional_replay", 412},
      {"idem not_applicable", 267},
      {"idem required_replay", 65},
      {"exec inline", 728},
      {"exec durable", 15},
      {"exec input_dependent", 1},
      {"out inline", 724},
      {"out operation_run", 16},
      {"out resource", 4},
      {"rev 1", 392},
      {"minApproval", 11},
  };
  for (const auto& [key, value] : expected) {
    const auto it = c.find(key);
    // A key absent from the counts reads as 0, so an expected zero is met whether or not the key
    // was ever created.
    EXPECT_EQ(it == c.end() ? 0 : it->second, value) << key;
  }
  // For revision 13 only its presence is checked, not how often it occurs.
  EXPECT_GT(c.count("rev 13"), 0u) << "revisions reach 13";
  // Things that never occur.
  for (const auto& key : {"bound without a fraction", "min above max", "enum size out of range",
                          "flag written false", "required with a default", "null default misplaced",
                          "param key out of order", "rev out of range", "minApproval not last", "def other"}) {
    EXPECT_EQ(c.count(key), 0u) << key;
  }
  for (const auto& [key, value] : c) {
    // No counted value may end in " unknown", which covers every kind of word counted, from
    // methods to agent facts.
    EXPECT_FALSE(key.ends_with(" unknown")) << key;
    // Numeric bounds may occur only on integer or number parameters.
    if (key.starts_with("min on ") || key.starts_with("max on ")) {
      EXPECT_TRUE(key.ends_with("integer") || key.ends_with("number")) << key;
    }
  }
}

TEST(BuiltinCatalog, Areas) {
  // Area counts come from the raw entries through count_catalog, not from the registry.
  const auto c = count_catalog();
  // area, operations, of which with agent facts
  const std::vector<std::tuple<std::string, int, int>> areas = {
      {"accounting", 21, 21},
      {"admin-config", 14, 9},
      {"agent-access", 19, 13},
      {"analytics", 51, 49},
      {"api-credentials", 4, 4},
      {"audit-and-compliance", 2, 2},
      {"auth-and-tenancy", 54, 43},
      {"automation-builder", 28, 25},
      {"billing", 48, 48},
      {"clients", 122, 117},
      {"compliance", 44, 0},
      {"documents", 82, 68},
      {"embedded-apps", 8, 7},
      {"engagements", 72, 72},
      {"esign", 18, 16},
      {"feedback", 6, 6},
      {"firm-move", 41, 32},
      {"firm", 2, 2},
      {"forms", 37, 36},
      {"messaging", 61, 59},
      {"notifications", 14, 5},
      {"operation-runs", 5, 0},
      {"predictive-work", 12, 0},
      {"scheduling", 20, 19},
      {"tasks", 29, 21},
      {"tax", 25, 25},
      {"templates", 13, 13},
      {"terminal", 6, 0},
      {"time-tracking", 25, 25},
      {"webhooks", 8, 7},
  };
  int areas_seen = 0;
  // Counts "area X" keys but skips "area with agent X"; the expected 30 equals the number of rows
  // in the table above.
  for (const auto& [key, value] : c)
    areas_seen += key.starts_with("area ") && !key.starts_with("area with") ? 1 : 0;
  EXPECT_EQ(areas_seen, 30);
  for (const auto& [area, total, with_agent] : areas) {
    // at() throws when an area has no key at all, so a missing area fails loudly instead of
    // reading as zero.
    EXPECT_EQ(c.at("area " + area), total) << area;
    const auto it = c.find("area with agent " + area);
    // Areas with no agent entries never create their "area with agent" key, so absence is read as
    // 0.
    EXPECT_EQ(it == c.end() ? 0 : it->second, with_agent) << area;
  }
  // "-" sorts before ".", so the firm-move area comes before firm.
  const auto& ids = registry().ids();
  const auto move = std::find(ids.begin(), ids.end(), "firm-move.checkSwitch");
  const auto firm = std::find(ids.begin(), ids.end(), "firm.getSetupRecommendations");
  ASSERT_NE(move, ids.end());
  ASSERT_NE(firm, ids.end());
  // Compares positions in the sorted id list; a sort on areas alone would reverse these two.
  EXPECT_LT(move, firm);
}

// ---- rules every operation follows ----

TEST(BuiltinCatalog, EveryOperationIsWellFormed) {
  // tools collects agent tool names to catch duplicates; routes holds method and normalized path
  // pairs to catch two operations on the same route.
  std::set<std::string> tools;
  std::set<std::pair<Method, std::string>> routes;
  const std::regex tool_form("quenlor_[a-z0-9_]+");
  bool grant_header = false;
  for (const auto& o : registry().all()) {
    ASSERT_FALSE(o->path.empty());
    EXPECT_EQ(o->path.front(), '/') << o->id;
    // The holes of the path are exactly the path fields.
    std::multiset<std::string> holes, path_fields, names;
    // Scans for each brace pair and continues from the closing brace, so "/clients/{clientId}"
    // gives the hole "clientId"; an unclosed brace fails the assert.
    for (std::size_t at = o->path.find('{'); at != std::string::npos; at = o->path.find('{', at)) {
      const auto end = o->path.find('}', at);
      ASSERT_NE(end, std::string::npos) << o->id;
      holes.insert(o->path.substr(at + 1, end - at - 1));
      at = end;
    }
    for (const auto& p : o->params) {
      names.insert(p.name);
      if (p.location == Location::path) path_fields.insert(p.name);
      // Any parameter name starting with "expected" must be one of these three names.
      if (p.name.starts_with("expected")) {
        EXPECT_TRUE(p.name == "expectedRevision" || p.name == "expectedUpdatedAt" || p.name == "expectedVersion")
            << o->id << " " << p.name;
      }
      // Becomes true if any operation in the catalog has this header parameter; the requirement
      // holds for the catalog, not for each operation.
      grant_header |= p.name == "x-quenlor-request-grant" && p.location == Location::header;
    }
    // Multisets are used so that a hole or path field that is repeated must also be matched the
    // same number of times.
    EXPECT_EQ(holes, path_fields) << o->id;
    // Collapsing the names into a set shrinks it only when a name repeats, so equal sizes mean
    // each field name is unique.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size())
        << o->id << " repeats a field";
    // Each route is one operation's.
    std::string route = std::regex_replace(o->path, std::regex("\\{[^}]*\\}"), "{}");
    // emplace returns false in .second when the pair was already present, meaning an earlier
    // operation holds this route.
    EXPECT_TRUE(routes.emplace(o->method, route).second) << o->id << " " << o->path;
    // Cursor paging needs a cursor query parameter, and page paging a page query parameter, to
    // carry the position between calls.
    if (o->page == Page::cursor) {
      const Param* cursor = param(*o, "cursor");
      EXPECT_TRUE(cursor && cursor->location == Location::query) << o->id;
    }
    if (o->page == Page::page) {
      const Param* page = param(*o, "page");
      EXPECT_TRUE(page && page->location == Location::query) << o->id;
    }
    if (o->agent) {
      EXPECT_TRUE(std::regex_match(o->agent->tool, tool_form)) << o->agent->tool;
      EXPECT_TRUE(tools.insert(o->agent->tool).second) << o->agent->tool << " twice";
    }
  }
  EXPECT_TRUE(grant_header);
  // These four tool names must not be taken by any operation's agent entry.
  for (const auto* catalog_tool :
       {"quenlor_catalog_search", "quenlor_catalog_read", "quenlor_catalog_write", "quenlor_catalog_preview"}) {
    EXPECT_EQ(tools.count(catalog_tool), 0u) << catalog_tool;
  }
}

// ---- named facts ----

TEST(BuiltinCatalog, GetClient) {
  const auto o = op("clients.getClient");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->summary, "Get a client");
  EXPECT_EQ(o->about,
            "Returns one visible client with its contacts, invitations, tags, and "
            "custom-field values.");
  EXPECT_EQ(o->method, Method::GET);
  EXPECT_EQ(o->path, "/clients/{clientId}");
  EXPECT_EQ(o->class_, Class::read);
  EXPECT_EQ(o->page, Page::none);
  EXPECT_FALSE(o->body);
  Param client_id;
  client_id.name = "clientId";
  client_id.location = Location::path;
  client_id.kind = Kind::string;
  client_id.required = true;
  client_id.format = "uuid";
  // Vector equality compares whole Param values, so every field left unset above must also be at
  // its default in the catalog.
  EXPECT_EQ(o->params, std::vector<Param>{client_id});
  AgentEntry facts;
  facts.tool = "quenlor_get_client";
  facts.rev = 8;
  facts.risk = Risk::read;
  facts.approval = Approval::allow;
  facts.idempotency = Idempotency::not_applicable;
  facts.exec = Exec::inline_;
  facts.out = Out::inline_;
  // Compares the whole optional agent entry; an operation without agent facts would fail, and so
  // would any extra fact set.
  EXPECT_EQ(o->agent, facts);
}

TEST(BuiltinCatalog, ListAndCreateClients) {
  const auto list = op("clients.listClients");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->summary, "List clients");
  EXPECT_EQ(list->class_, Class::read);
  EXPECT_EQ(list->page, Page::cursor);
  EXPECT_TRUE(list->agent);
  for (const auto* name : {"q", "limit", "cursor"}) {
    const Param* p = param(*list, name);
    ASSERT_TRUE(p) << name;
    EXPECT_EQ(p->location, Location::query) << name;
  }
  const Param* limit = param(*list, "limit");
  EXPECT_EQ(limit->kind, Kind::integer);
  // Absent bounds pass; a bound that is present must still allow 10, the batch size the inline
  // comment gives.
  EXPECT_TRUE(!limit->min || *limit->min <= 10);  // client names are looked up 10 at a time
  EXPECT_TRUE(!limit->max || *limit->max >= 10);
  // Every listing parameter is optional, so a bare listing call needs no arguments.
  for (const auto& p : list->params) EXPECT_FALSE(p.required) << p.name;

  const auto create = op("clients.createClient");
  ASSERT_TRUE(create);
  EXPECT_EQ(create->summary, "Create a client");
  EXPECT_EQ(create->class_, Class::write);
  std::vector<std::string> required;
  for (const auto& p : create->params) {
    if (p.required) required.push_back(p.name);
  }
  // Exactly these two parameters may be required, and in this order of declaration.
  EXPECT_EQ(required, (std::vector<std::string>{"name", "kind"}));
}

TEST(BuiltinCatalog, SummariesThatSearchRanks) {
  // "List clients" matches every id holding both words with 8; summaries break the tie, so only
  // these two may be as short as 16 bytes, in this order of ids.
  EXPECT_EQ(op("clients.listClientTags")->summary, "List client tags");
  EXPECT_EQ(op("clients.readProspectList")->summary, "Read a lead list");
  // Casting to unsigned char before tolower avoids passing a negative char value, which
  // std::tolower does not accept.
  const auto lower = [](std::string s) {
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  for (const auto& o : registry().all()) {
    const std::string id = lower(o->id);
    // Matches ids that, once lowercased, contain both "list" and "clients", other than the three
    // named ones.
    if (id.find("list") != std::string::npos && id.find("clients") != std::string::npos &&
        o->id != "clients.listClients" && o->id != "clients.listClientTags" &&
        o->id != "clients.readProspectList") {
      EXPECT_GT(o->summary.size(), 16u) << o->id;
    }
    if (o->id != "clients.listClients") {
      EXPECT_NE(lower(o->summary), "list clients") << o->id;
    }
    // Ids that contain "clients.getclient" without being exactly it must have summaries longer
    // than "Get a client".
    if (id.find("clients.getclient") != std::string::npos && o->id != "clients.getClient") {
      EXPECT_GT(o->summary.size(), std::string("Get a client").size()) << o->id;
    }
    if (o->id != "clients.createClient") {
      EXPECT_NE(lower(o->summary), "create a client");
    }
  }
}

TEST(BuiltinCatalog, SearchExamples) {
  // Runs the search over the whole registry and keeps only the ids of the results, in the order
  // they are returned.
  const auto ids = [](std::string_view query, std::size_t limit) {
    std::vector<std::string> out;
    for (const auto& o : search(registry().all(), query, limit)) out.push_back(o->id);
    return out;
  };
  // The top three must come back in the order that the summary lengths in SummariesThatSearchRanks
  // set up.
  EXPECT_EQ(ids("List clients", 3), (std::vector<std::string>{"clients.listClients", "clients.listClientTags",
                                                              "clients.readProspectList"}));
  EXPECT_EQ(ids("Create a client", 1), std::vector<std::string>{"clients.createClient"});
  EXPECT_EQ(ids("clients.getClient", 1), std::vector<std::string>{"clients.getClient"});
  EXPECT_EQ(ids("invite a contact", 1), std::vector<std::string>{"auth-and-tenancy.inviteContact"})
      << "the help's own example";
}

TEST(BuiltinCatalog, RoutesCalledDirectly) {
  // A missing id gives Method::unknown and an empty path, so the comparison fails rather than
  // dereferencing an empty result.
  const auto route = [](std::string_view id) {
    const auto o = op(id);
    return o ? std::pair<Method, std::string>(o->method, o->path)
             : std::pair<Method, std::string>(Method::unknown, "");
  };
  EXPECT_EQ(route("agent-access.listMyApprovalRequests"),
            std::pair(Method::GET, std::string("/agent-access/me/approval-requests")));
  EXPECT_EQ(route("agent-access.getMyApprovalRequest"),
            std::pair(Method::GET, std::string("/agent-access/me/approval-requests/{approvalRequestId}")));
  EXPECT_EQ(
      route("agent-access.approveMyApprovalRequest"),
      std::pair(Method::POST, std::string("/agent-access/me/approval-requests/{approvalRequestId}/approvals")));
  EXPECT_EQ(
      route("agent-access.declineMyApprovalRequest"),
      std::pair(Method::POST, std::string("/agent-access/me/approval-requests/{approvalRequestId}/declines")));
  EXPECT_EQ(route("agent-access.listActivity"), std::pair(Method::GET, std::string("/agent-access/activity")));
  EXPECT_EQ(op("agent-access.listActivity")->page, Page::cursor);
  EXPECT_EQ(route("terminal.createStepUp"), std::pair(Method::POST, std::string("/terminal/step-ups")));
  EXPECT_EQ(route("terminal.getStepUp"), std::pair(Method::GET, std::string("/terminal/step-ups/{stepUpId}")));
  // The body the step-up ceremony posts.
  const auto step_up = op("terminal.createStepUp");
  ASSERT_TRUE(param(*step_up, "purpose"));
  // The purpose list must be exactly these two values, in this order.
  EXPECT_EQ(param(*step_up, "purpose")->allowed, (std::vector<std::string>{"approvals", "operation"}));
  EXPECT_TRUE(param(*step_up, "operationId"));
}

// ---- the records written back ----

TEST(BuiltinCatalog, EveryOperationRoundTripsThroughItsValue) {
  for (const auto& o : registry().all()) {
    // Writes each operation out to a JSON value and reads it back with the same parser used for
    // packed entries.
    const bj::value value = o->to_value();
    const auto back = Operation::from_json(value);
    // GoogleTest evaluates the streamed message only when the assertion fails, so back.error() is
    // read only when from_json has failed.
    ASSERT_TRUE(back) << o->id << ": " << back.error();
    // The first dereference unwraps the parse result and the second reaches the operation, which
    // must equal the original field for field.
    EXPECT_EQ(**back, *o) << o->id;
  }
}

}  // namespace
}  // namespace quenlor::ops
