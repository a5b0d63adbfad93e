/*
 * Exercises `Catalog::learn` and `Catalog::get` over a three-operation registry built in the
 * fixture from inline compact texts. Each test feeds descriptions from the live agent catalog and
 * checks three things: whether the existing operation comes back by its revision, how a rebuilt
 * operation merges with the known one, and what error text a bad description gives. The catalog is
 * created empty before each test, so any learned state stays within that test.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/writer.h"
#include "ops/catalog.h"
#include "ops/registry.h"

namespace quenlor::ops {
namespace {

// A small built-in catalog: a read with agent facts at revision 3 (and a minimum approval), a
// write with agent facts at revision 7, and a read without agent facts.
constexpr std::string_view get_thing =
    R"({"id":"a.getThing","summary":"Get a thing","about":"Returns one thing.","method":"GET",)"
    R"("path":"/things/{thingId}","class":"read","page":"none",)"
    R"("params":[{"n":"thingId","in":"path","t":"string","req":true,"fmt":"uuid"}],)"
    R"("agent":{"tool":"quenlor_get_thing","rev":3,"risk":"read","approval":"allow",)"
    R"("minApproval":"confirm","idem":"not_applicable","exec":"inline","out":"inline"}})";
// Has no "agent" object, so no learned revision can ever match it and it is always rebuilt.
constexpr std::string_view list_plain =
    R"({"id":"a.listPlain","summary":"List plain things","method":"GET","path":"/plain",)"
    R"("class":"read","page":"cursor","params":[{"n":"cursor","in":"query","t":"string"}]})";
// Has no "minApproval", unlike get_thing, so merges show whether a description's minimum approval
// is taken.
constexpr std::string_view make_thing =
    R"({"id":"a.makeThing","summary":"Make a thing","method":"POST","path":"/things",)"
    R"("class":"write","page":"none","body":"fields",)"
    R"("params":[{"n":"name","in":"body","t":"string","req":true}],)"
    R"("agent":{"tool":"quenlor_make_thing","rev":7,"risk":"sensitive","approval":"confirm",)"
    R"("idem":"optional_replay","exec":"inline","out":"inline"}})";

// `registry_` is declared after `index_` and before `catalog_`, so each is built from the one
// before; the catalog keeps a reference to the registry, and this order keeps it valid.
class Learn : public ::testing::Test {
protected:
  Learn()
      : index_(std::string(R"({"catalogRevision":"r","apiVersion":"v",)") +
               R"("ids":["a.getThing","a.listPlain","a.makeThing"],"ops":[)" + std::string(get_thing) + "," +
               std::string(list_plain) + "," + std::string(make_thing) + R"(],"commands":[]})"),
        registry_(Registry::load(index_, "")),
        catalog_(*registry_) {}

  // A text that won't parse fails the test and yields a null value, which `learn` then reports as
  // a description with no operationId.
  static boost::json::value tree(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text << ": " << v.error();
    return v ? *v : boost::json::value();
  }

  // Learns `description`, expecting success.
  SharedOperation learn(std::string_view description) {
    // On failure the description and error are reported and null is returned, so later checks
    // compare against null rather than crash.
    auto learned = catalog_.learn(tree(description));
    EXPECT_TRUE(learned) << description << ": " << learned.error();
    return learned ? *learned : nullptr;
  }

  // The compact form of an operation, for whole-record comparisons.
  static std::string compact(const SharedOperation& operation) {
    // "none" stands for a null operation, so a failed learn shows up as a text mismatch.
    return operation ? json::to_text(operation->to_value()) : "none";
  }
  // Reparses and rewrites the expected text so whitespace and line breaks in the literal don't
  // affect the comparison.
  static std::string canonical(std::string_view text) { return json::to_text(tree(text)); }

  std::string index_;
  std::unique_ptr<Registry> registry_;
  Catalog catalog_;
};

// Lookups match the id exactly: a change of case or an empty id finds nothing.
TEST_F(Learn, GetFallsBackToTheRegistryAndIsExact) {
  EXPECT_EQ(catalog_.get("a.getThing"), registry_->get("a.getThing"));
  EXPECT_EQ(catalog_.get("a.getthing"), nullptr);
  EXPECT_EQ(catalog_.get(""), nullptr);
}

// Revision 3 equals the built-in agent revision, so the very same shared pointer is returned and
// fields such as "name" are never read.
TEST_F(Learn, TheCurrentRevisionReturnsTheBuiltInOperationItself) {
  const auto builtin = registry_->get("a.getThing");
  EXPECT_EQ(learn(R"({"operationId": "a.getThing", "revision": 3, "name": "Ignored"})"), builtin);
  EXPECT_EQ(catalog_.get("a.getThing"), builtin);
}

// Revision 5 is newer than the built-in 3, so a new operation is built; "expand" has no "in" and
// lands in the query.
TEST_F(Learn, ALearnedRevisionServesUntilANewerOneComes) {
  const auto five = learn(R"({"operationId": "a.getThing", "revision": 5,
      "toolName": "quenlor_get_thing", "risk": "read", "approval": "allow",
      "idempotency": "not_applicable", "executionMode": "inline", "outputStrategy": "inline",
      "inputSchema": {"summary": "Fetch a thing",
        "parameters": [{"name": "thingId", "in": "path", "schema": {"type": "string", "format": "uuid"}},
                       {"name": "expand", "schema": {"enum": ["all", "none"]}}]}})");
  // With an input schema, texts and input come from the description; the route and the facts
  // the description leaves out (the minimum approval) from the built-in operation.
  EXPECT_EQ(compact(five), canonical(R"({"id":"a.getThing","summary":"Fetch a thing","method":"GET",
      "path":"/things/{thingId}","class":"read","page":"none",
      "params":[{"n":"thingId","in":"path","t":"string","req":true,"fmt":"uuid"},
                {"n":"expand","in":"query","t":"string","enum":["all","none"]}],
      "agent":{"tool":"quenlor_get_thing","rev":5,"risk":"read","approval":"allow",
               "minApproval":"confirm","idem":"not_applicable","exec":"inline","out":"inline"}})"));
  EXPECT_EQ(catalog_.get("a.getThing"), five);

  // Revision 4 is at or below the learned 5, so the learned operation returns; the "entry" wrapper
  // is unwrapped and 5 also matches.
  EXPECT_EQ(learn(R"({"operationId": "a.getThing", "revision": 4})"), five);
  EXPECT_EQ(learn(R"({"entry": {"operationId": "a.getThing", "revision": 5}})"), five);
  // The built-in revision no longer counts: the learned one is newer.
  EXPECT_EQ(learn(R"({"operationId": "a.getThing", "revision": 3})"), five);

  // A failed learn changes nothing.
  EXPECT_FALSE(catalog_.learn(tree(R"({"operationId": "a.getThing", "revision": 6, "risk": 5})")));
  EXPECT_EQ(catalog_.get("a.getThing"), five);

  // Revision 6 merges with revision 5, not with the built-in operation.
  const auto six = learn(R"({"operationId": "a.getThing", "revision": 6, "risk": "sensitive"})");
  EXPECT_NE(six, five);
  EXPECT_EQ(six->summary, "Fetch a thing");
  EXPECT_EQ(six->params.size(), 2u);
  EXPECT_EQ(six->agent->rev, 6u);
  EXPECT_EQ(six->agent->risk, Risk::sensitive);
  EXPECT_EQ(catalog_.get("a.getThing"), six);
  // The map swaps only the shared pointer, so a copy taken earlier still points to the revision-5
  // operation.
  EXPECT_EQ(five->agent->rev, 5u);  // holders of the replaced operation keep it whole
}

// A second catalog over the same registry starts empty, so both learns merge with the same
// built-in operation.
TEST_F(Learn, WrappedAndBareDescriptionsGiveTheSameOperation) {
  constexpr std::string_view bare = R"({"operationId": "a.makeThing", "revision": 8,
      "inputSchema": {"summary": "Make a thing now"}})";
  const auto from_bare = learn(bare);
  Catalog other(*registry_);
  const auto from_wrapped = other.learn(tree("{\"entry\": " + std::string(bare) + "}"));
  ASSERT_TRUE(from_wrapped && from_bare);
  EXPECT_EQ(**from_wrapped, *from_bare);
}

// Without an input schema, summary, about, params, body and page are copied from the known
// operation, and a key it lacks is erased. Agent facts the description names win; the tool,
// approval and other missing names come from the known agent object.
TEST_F(Learn, WithoutAnInputSchemaTheKnownTextsAndInputStay) {
  // The known operation has no about: the description's is not used either. The class follows
  // the route; facts the description gives win, the others are kept.
  EXPECT_EQ(compact(learn(R"({"operationId": "a.makeThing", "revision": 8, "name": "Ignored",
      "description": "Ignored too.", "risk": "high_risk", "minimumApproval": "fresh_sign_in"})")),
            canonical(R"({"id":"a.makeThing","summary":"Make a thing","method":"POST","path":"/things",
      "class":"write","page":"none","body":"fields","params":[{"n":"name","in":"body","t":"string","req":true}],
      "agent":{"tool":"quenlor_make_thing","rev":8,"risk":"high_risk","approval":"confirm",
               "minApproval":"fresh_sign_in","idem":"optional_replay","exec":"inline","out":"inline"}})"));

  // Revision 4 differs from the built-in 3, so the operation is rebuilt, yet everything the test
  // reads here equals the built-in values.
  const auto get = learn(R"({"operationId": "a.getThing", "revision": 4})");
  EXPECT_EQ(get->summary, "Get a thing");
  EXPECT_EQ(get->about, "Returns one thing.");
  EXPECT_EQ(get->class_, Class::read);
  EXPECT_EQ(get->params, registry_->get("a.getThing")->params);

  // A class named by the description wins over the route's.
  EXPECT_EQ(learn(R"({"operationId": "a.getThing", "revision": 5, "operationClass": "run"})")->class_, Class::run);
}

// `merge_known` puts the known summary back when the built summary is just the id; the parameters
// come from the schema, which here lists none.
TEST_F(Learn, AnInputSchemaReplacesTheKnownInputEvenWhenItSaysLittle) {
  // No summary and no name: the known summary stays; about comes from the description.
  const auto described = learn(R"({"operationId": "a.getThing", "revision": 4,
      "inputSchema": {"description": "Fresh about."}})");
  EXPECT_EQ(described->summary, "Get a thing");
  EXPECT_EQ(described->about, "Fresh about.");
  EXPECT_TRUE(described->params.empty());

  // An input schema that is no object still counts as one: the known parameters are not taken.
  const auto odd = learn(R"({"operationId": "a.makeThing", "revision": 9, "inputSchema": 5})");
  EXPECT_EQ(odd->summary, "Make a thing");
  EXPECT_TRUE(odd->params.empty());
  EXPECT_EQ(odd->body, std::nullopt);
  EXPECT_EQ(odd->page, Page::none);
}

// The built-in operation has no agent facts, so revision 0 still rebuilds; the result carries
// agent rev 0, so the next learn at 0 returns it.
TEST_F(Learn, AnOperationWithoutAgentFactsIsNeverReused) {
  const auto plain = learn(R"({"operationId": "a.listPlain", "revision": 0,
      "toolName": "quenlor_list_plain"})");
  EXPECT_NE(plain, registry_->get("a.listPlain"));
  EXPECT_EQ(plain->agent->rev, 0u);
  EXPECT_EQ(plain->page, Page::cursor);
  EXPECT_EQ(learn(R"({"operationId": "a.listPlain", "revision": 0})"), plain);
}

// With no known operation no route is merged: method is "unknown" and path is empty, and
// `http_parts` refuses to build a request.
TEST_F(Learn, AnUnknownOperationIsLearnedWithoutARoute) {
  const auto fresh = learn(R"({"operationId": "z.newThing", "revision": 2,
      "toolName": "quenlor_new_thing", "risk": "routine_write", "approval": "allow",
      "idempotency": "required_replay", "executionMode": "durable", "outputStrategy": "operation_run",
      "inputSchema": {"summary": "Make a new thing", "requestBody": {"content": {"application/json":
        {"schema": {"properties": {"title": {"type": "string"}}, "required": ["title"]}}}}}})");
  EXPECT_EQ(compact(fresh), canonical(R"({"id":"z.newThing","summary":"Make a new thing",
      "method":"unknown","path":"","class":"write","page":"none","body":"fields",
      "params":[{"n":"title","in":"body","t":"string","req":true}],
      "agent":{"tool":"quenlor_new_thing","rev":2,"risk":"routine_write","approval":"allow",
               "idem":"required_replay","exec":"durable","out":"operation_run"}})"));
  EXPECT_EQ(catalog_.get("z.newThing"), fresh);
  const auto parts = fresh->http_parts({{"title", "T"}});
  ASSERT_FALSE(parts);
  EXPECT_EQ(parts.error().message,
            "z.newThing has no API route in this version of quenlor; update quenlor to run it.");

  // Learned again, it is its own merge base: still no route, the input kept.
  const auto again = learn(R"({"operationId": "z.newThing", "revision": 3})");
  EXPECT_EQ(again->method, Method::unknown);
  EXPECT_EQ(again->path, "");
  EXPECT_EQ(again->params, fresh->params);
  EXPECT_EQ(again->agent->tool, "quenlor_new_thing");
}

// An operationId must be a string at the top level or inside an "entry" object; an "entry" that is
// not an object hides a top-level id. A revision must be a non-negative integer. 4294967296 is one
// past the u32 maximum of `AgentEntry::rev`, so the parse rejects it.
TEST_F(Learn, FailuresAreTextsAndLeaveTheCatalogUnchanged) {
  const std::pair<const char*, const char*> cases[] = {
      {"5", "the catalog description has no operationId"},
      {"[]", "the catalog description has no operationId"},
      {R"({"revision": 1})", "the catalog description has no operationId"},
      {R"({"operationId": 5, "revision": 1})", "the catalog description has no operationId"},
      {R"({"entry": 5, "operationId": "a.getThing", "revision": 1})",
       "the catalog description has no operationId"},
      {R"({"operationId": "a.getThing"})", "the catalog description of a.getThing has no revision"},
      {R"({"operationId": "a.getThing", "revision": 3.0})",
       "the catalog description of a.getThing has no revision"},
      {R"({"operationId": "a.getThing", "revision": -1})",
       "the catalog description of a.getThing has no revision"},
      {R"({"operationId": "a.getThing", "revision": "3"})",
       "the catalog description of a.getThing has no revision"},
      {R"({"operationId": "z.new", "revision": 1, "risk": "read"})",
       "the catalog description of z.new can't be read: missing field `tool`"},
      {R"({"operationId": "a.getThing", "revision": 4294967296})",
       "the catalog description of a.getThing can't be read: invalid value: integer `4294967296`, "
       "expected u32"},
      {R"({"operationId": "a.getThing", "revision": 4, "risk": 5})",
       "the catalog description of a.getThing can't be read: invalid type: integer `5`, "
       "expected string or map"},
      {R"({"operationId": "a.makeThing", "revision": 8, "inputSchema": {"requestBody": {}},
           "toolName": 7})",
       "the catalog description of a.makeThing can't be read: invalid type: integer `7`, "
       "expected a string"},
  };
  // Every case runs on the same catalog, so the checks after the loop show that none of these
  // failures left anything behind.
  for (const auto& [description, error] : cases) {
    const auto learned = catalog_.learn(tree(description));
    ASSERT_FALSE(learned) << description;
    EXPECT_EQ(learned.error(), error) << description;
  }
  EXPECT_EQ(catalog_.get("a.getThing"), registry_->get("a.getThing"));
  EXPECT_EQ(catalog_.get("a.makeThing"), registry_->get("a.makeThing"));
  EXPECT_EQ(catalog_.get("z.new"), nullptr);
}

}  // namespace
}  // namespace quenlor::ops
