/*
 * Tests the rewriting of a live catalog description into the compact entry form. Each test runs a
 * table of JSON texts, parsed into trees, through summary, kind, param or operation. The expected
 * objects are passed through the writer's compact form, so they can be spaced for reading and
 * still be compared byte for byte with json::to_text of the result. CatalogDescription's
 * unwrapping and readers are checked on their own, and the operation test then relies on them.
 */
#include "ops/compact.h"

#include <string>

#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/writer.h"

namespace quenlor::ops {
namespace {

// A fixture that fails to parse is reported with its error, and the case goes on with a null
// value, so one bad row does not stop the table.
boost::json::value tree(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text << ": " << v.error();
  return v ? *v : boost::json::value();
}

// `text` in the writer's compact form, so that expectations can be written readably.
std::string canonical(std::string_view text) { return json::to_text(tree(text)); }

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// White space here includes Unicode spaces such as the no-break space and the paragraph separator.
// The cut needs a period followed by a blank, so "2.0" and a period before a newline do not cut,
// and " a . b" keeps "a .". The limit counts characters, not bytes: 250 é become 199 é and "…",
// while exactly 200 stay as they are.
TEST(CompactSummary, KeepsTheFirstSentenceTrimmedAndAtMost200Characters) {
  const std::string ascii250 = repeat("a", 250);
  const std::string ascii200 = repeat("b", 200);
  const std::string accented250 = repeat("\u00E9", 250);  // two bytes each
  const std::pair<std::string, std::string> cases[] = {
      {"  Invite a contact. Sends an email.  ", "Invite a contact."},
      {"Works with version 2.0 only", "Works with version 2.0 only"},
      {"Line one.\nLine two", "Line one.\nLine two"},
      {"\u3000\u00A0Trimmed.\u2029", "Trimmed."},
      {" a . b", "a ."},
      {"Ends with a period.", "Ends with a period."},
      {"", ""},
      {" \t ", ""},
      {ascii250, repeat("a", 199) + "\u2026"},
      {ascii200, ascii200},
      {accented250, repeat("\u00E9", 199) + "\u2026"},
      {repeat("\u00E9", 200), repeat("\u00E9", 200)},
      // The cut comes first: a long text whose first sentence is short is not shortened.
      {"Short. " + ascii250, "Short."},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(compact::summary(text), expected) << text;
}

// The rules run in this order. Any "enum" gives string. A non-null "const" gives its value's type
// (5.5 and 1e3 give number), ahead of "type". A listed "type" word gives that word, and "null"
// also sets nullable. An unlisted word, an array of types, a non-string type or a non-object
// schema gives json. Otherwise anyOf, or oneOf when anyOf is no array, gives the kind that all its
// non-null branches share, and json when they differ, when no such branch is left, or when any
// branch is not an object.
TEST(CompactKind, FollowsTheFirstRuleThatApplies) {
  const std::pair<const char*, compact::SchemaKind> cases[] = {
      {R"({"type": "integer", "enum": [1, 2]})", {"string", false}},
      {R"({"enum": 5})", {"string", false}},
      {R"({"const": 5})", {"integer", false}},
      {R"({"const": -5})", {"integer", false}},
      {R"({"const": 5.5})", {"number", false}},
      {R"({"const": 1e3})", {"number", false}},
      {R"({"const": true, "type": "string"})", {"boolean", false}},
      {R"({"const": "x"})", {"string", false}},
      {R"({"const": null, "type": "integer"})", {"integer", false}},
      {R"({"const": [1], "type": "array"})", {"array", false}},
      {R"({"type": "null"})", {"null", true}},
      {R"({"type": "object"})", {"object", false}},
      {R"({"type": "date"})", {"json", false}},
      {R"({"type": ["string", "null"]})", {"json", false}},
      {R"({"anyOf": [{"type": "string"}, {"type": "null"}]})", {"string", true}},
      {R"({"anyOf": [{"type": "string"}, {"type": "integer"}]})", {"json", false}},
      {R"({"oneOf": [{"type": "string"}, {"type": "string"}]})", {"string", false}},
      {R"({"anyOf": [{"type": "string"}, {"type": "integer"}, {"type": "string"}]})", {"json", false}},
      {R"({"anyOf": [{"type": "string"}, {"type": "null"}, {"type": "string"}]})", {"string", true}},
      {R"({"anyOf": [{"type": "null"}]})", {"json", true}},
      {R"({"anyOf": []})", {"json", false}},
      {R"({"anyOf": [5, {"type": "string"}]})", {"json", false}},
      {R"({"anyOf": 5, "oneOf": [{"type": "boolean"}]})", {"boolean", false}},
      {R"({"anyOf": [{"const": "a"}, {"const": "b"}, {"type": "null"}]})", {"string", true}},
      // A branch's own nullable flag is dropped; only the outer null branch counts.
      {R"({"anyOf": [{"oneOf": [{"type": "integer"}, {"type": "null"}]}]})", {"integer", false}},
      {R"({"type": 5})", {"json", false}},
      {R"({})", {"json", false}},
      {"true", {"json", false}},
      {"null", {"json", false}},
      {R"("string")", {"json", false}},
  };
  for (const auto& [schema, expected] : cases) {
    const auto k = compact::kind(tree(schema));
    EXPECT_EQ(k.word, expected.word) << schema;
    EXPECT_EQ(k.nullable, expected.nullable) << schema;
  }
}

struct ParamCase {
  const char* schema;
  std::optional<std::string_view> description;
  const char* expected;  // the parameter as compact JSON, named x, in the query, optional
};

// Bounds take any JSON number and are written as doubles (36 becomes 36.0), but "def" keeps its
// value as it is, even null. A default inside a branch wins over the outer one. "enum" takes the
// string members of an "enum" array, or the string consts of branches that are all consts; a
// single const gives none. "fmt" is kept only when it is a string.
TEST(CompactParam, WritesOnlyTheKeysThatHaveValues) {
  const ParamCase cases[] = {
      {R"({"anyOf": [{"type": "string", "format": "uuid", "maxLength": 36}, {"type": "null"}]})",
       {},
       R"({"n":"x","in":"query","t":"string","null":true,"fmt":"uuid","maxLen":36.0})"},
      {R"({"anyOf": [{"const": "a"}, {"const": "b"}, {"type": "null"}]})",
       {},
       R"({"n":"x","in":"query","t":"string","null":true,"enum":["a","b"]})"},
      {R"({"anyOf": [{"const": "a"}, {"type": "null"}]})",
       {},
       R"({"n":"x","in":"query","t":"string","null":true})"},
      {R"({"type": "integer", "enum": [1, 2]})", {}, R"({"n":"x","in":"query","t":"string"})"},
      {R"({"enum": ["a", 1, null, "b"]})", {}, R"({"n":"x","in":"query","t":"string","enum":["a","b"]})"},
      // An "enum" array ends the search for allowed values even when it gives none.
      {R"({"enum": [1], "anyOf": [{"const": "a"}, {"const": "b"}]})",
       {},
       R"({"n":"x","in":"query","t":"string"})"},
      {R"({"oneOf": [{"const": "a"}, {"const": "b"}]})",
       {},
       R"({"n":"x","in":"query","t":"string","enum":["a","b"]})"},
      {R"({"anyOf": [{"const": "a"}, {"type": "string"}]})", {}, R"({"n":"x","in":"query","t":"string"})"},
      {R"({"anyOf": [{"const": "a"}, {"const": 2}]})", {}, R"({"n":"x","in":"query","t":"json"})"},
      {R"({"anyOf": [{"type": "null"}, {"type": "null"}]})",
       {},
       R"({"n":"x","in":"query","t":"json","null":true})"},
      {R"({"type": "integer", "minimum": 1, "maximum": 100, "default": 25})",
       {},
       R"({"n":"x","in":"query","t":"integer","min":1.0,"max":100.0,"def":25})"},
      {R"({"type": "string", "minLength": 2.5, "maxLength": "9", "format": 7})",
       {},
       R"({"n":"x","in":"query","t":"string","minLen":2.5})"},
      {R"({"type": "string", "default": null})", {}, R"({"n":"x","in":"query","t":"string","def":null})"},
      {R"({"anyOf": [{"type": "string"}, {"type": "null"}], "default": "out"})",
       {},
       R"({"n":"x","in":"query","t":"string","null":true,"def":"out"})"},
      {R"({"anyOf": [{"type": "string", "default": {"k": [1]}}, {"type": "null"}], "default": "out"})",
       {},
       R"({"n":"x","in":"query","t":"string","null":true,"def":{"k":[1]}})"},
      {R"({"type": "string", "description": " First sentence. Second one."})",
       {},
       R"({"n":"x","in":"query","t":"string","d":"First sentence."})"},
      {R"({"type": "string", "description": "From the schema."})", "Given. More.",
       R"({"n":"x","in":"query","t":"string","d":"Given."})"},
      // A given description, even an empty one, stands in for the schema's.
      {R"({"type": "string", "description": "From the schema."})", "", R"({"n":"x","in":"query","t":"string"})"},
      {"null", {}, R"({"n":"x","in":"query","t":"json"})"},
  };
  for (const auto& c : cases) {
    const auto p = compact::param("x", "query", false, tree(c.schema), c.description);
    EXPECT_EQ(json::to_text(p), canonical(c.expected)) << c.schema;
  }
  // A required path parameter gets "req":true right after "t". Every row above is optional, so
  // none of them has that key.
  EXPECT_EQ(json::to_text(compact::param("id", "path", true, tree(R"({"type": "string"})"), {})),
            R"({"n":"id","in":"path","t":"string","req":true})");
}

// Only one "entry" level is removed. The revision must be a JSON integer that is not negative:
// 3.0, -1, "3" and null read as absent, while 18446744073709551615 reads. An "inputSchema" that
// holds null still counts as present.
TEST(CatalogDescription, UnwrapsOneEntryLevelAndReadsIdAndRevision) {
  const auto wrapped = tree(R"({"entry": {"operationId": "a.b", "revision": 3}})");
  const CatalogDescription d(wrapped);
  EXPECT_EQ(d.operation_id(), "a.b");
  EXPECT_EQ(d.revision(), 3u);
  EXPECT_FALSE(d.has_input_schema());

  const auto twice = tree(R"({"entry": {"entry": {"operationId": "a.b"}}})");
  EXPECT_EQ(CatalogDescription(twice).operation_id(), std::nullopt);

  for (const char* revision : {"3.0", "-1", R"("3")", "null"}) {
    const auto v = tree(std::string(R"({"operationId": "a.b", "revision": )") + revision + "}");
    EXPECT_EQ(CatalogDescription(v).revision(), std::nullopt) << revision;
  }
  const auto big = tree(R"({"revision": 18446744073709551615, "inputSchema": null})");
  EXPECT_EQ(CatalogDescription(big).revision(), 18446744073709551615u);
  EXPECT_TRUE(CatalogDescription(big).has_input_schema());
  for (const char* v : {"5", "[]", R"({"operationId": 5})"}) {
    EXPECT_EQ(CatalogDescription(tree(v)).operation_id(), std::nullopt) << v;
  }
}

struct OperationCase {
  const char* name;
  const char* description;
  const char* method;
  const char* path;
  const char* expected;
};

// The summary comes from inputSchema's "summary", else from "name", else it is the id. "about" is
// the trimmed description, and it is left out when it equals the summary's source once both are
// trimmed. "class" copies "operationClass" as it stands, even "admin". Without it, GET gives read
// and every other method, empty included, gives write. "page" is cursor for a query parameter
// named cursor, else page for one named page, so the DELETE row, which has both, pages by cursor.
TEST(CompactOperation, RewritesADescriptionIntoTheCompactEntryForm) {
  // In the first row, parameters that are not objects, or whose name is not a string, are dropped.
  // A missing or non-string "in" becomes query, and a path parameter is required whatever
  // "required" says. Body properties follow as body parameters; they are required when a string in
  // "required" names them. "body" is fields when the JSON body schema has "properties" of any
  // type, raw for any other request body, and absent without one.
  const OperationCase cases[] = {
      {"full description",
       R"({"operationId": "clients.updateClient", "revision": 4, "name": "Ignored name",
           "operationClass": "write", "toolName": "quenlor_update_client", "risk": "sensitive",
           "approval": "confirm", "idempotency": "optional_replay", "executionMode": "inline",
           "outputStrategy": "inline", "minimumApproval": "confirm", "extra": [1, 2],
           "inputSchema": {
             "summary": "Update a client. Changes only the fields given.",
             "description": "  Changes only the fields given; the others stay.\n",
             "parameters": [
               {"name": "clientId", "in": "path", "required": false,
                "schema": {"type": "string", "format": "uuid"}},
               {"name": "q"},
               {"name": 5, "in": "query"},
               "not an object",
               {"name": "x-quenlor-request-grant", "in": "header", "required": true,
                "description": "The grant. Optional.", "schema": {"type": "string"}},
               {"name": "limit", "in": 7, "required": "yes", "schema": {"type": "integer"}}
             ],
             "requestBody": {"content": {"application/json": {"schema": {
               "properties": {"name": {"type": "string"}, "note": {"type": ["string", "null"]}},
               "required": ["name", 5, "missing"]}}}}}})",
       "PATCH", "/clients/{clientId}",
       R"({"id":"clients.updateClient","summary":"Update a client.",
           "about":"Changes only the fields given; the others stay.",
           "method":"PATCH","path":"/clients/{clientId}","class":"write","page":"none","body":"fields",
           "params":[{"n":"clientId","in":"path","t":"string","req":true,"fmt":"uuid"},
                     {"n":"q","in":"query","t":"json"},
                     {"n":"x-quenlor-request-grant","in":"header","t":"string","req":true,"d":"The grant."},
                     {"n":"limit","in":"query","t":"integer"},
                     {"n":"name","in":"body","t":"string","req":true},
                     {"n":"note","in":"body","t":"json"}],
           "agent":{"tool":"quenlor_update_client","rev":4,"risk":"sensitive","approval":"confirm",
                    "idem":"optional_replay","exec":"inline","out":"inline","minApproval":"confirm"}})"},
      {"about equal to the summary's source is left out; the summary is its first sentence",
       R"({"operationId": "a.b", "revision": 1, "description": "Do it. Then more.",
           "inputSchema": {"summary": "Do it. Then more."}})",
       "POST", "/a",
       R"({"id":"a.b","summary":"Do it.","method":"POST","path":"/a","class":"write","page":"none",
           "params":[],"agent":{"rev":1}})"},
      {"about is compared once trimmed",
       R"({"operationId": "a.b", "revision": 1, "name": "Do it. Then more.",
           "description": "\tDo it. Then more.\n"})",
       "POST", "/a",
       R"({"id":"a.b","summary":"Do it.","method":"POST","path":"/a","class":"write","page":"none",
           "params":[],"agent":{"rev":1}})"},
      {"name and description without an input schema",
       R"({"operationId": "a.list", "revision": 2, "name": "List things",
           "description": " Every thing. ", "toolName": null, "risk": null, "minimumApproval": 3})",
       "GET", "/things",
       R"({"id":"a.list","summary":"List things","about":"Every thing.","method":"GET",
           "path":"/things","class":"read","page":"none","params":[],"agent":{"rev":2}})"},
      {"nothing but the id: the id is the summary, no route, class write",
       R"({"operationId": "z.unknownThing", "revision": 0})", "", "",
       R"({"id":"z.unknownThing","summary":"z.unknownThing","method":"","path":"","class":"write",
           "page":"none","params":[],"agent":{"rev":0}})"},
      {"an input schema that is not an object gives nothing",
       R"({"operationId": "a.b", "revision": 1, "name": "Named", "inputSchema": 5,
           "operationClass": "admin"})",
       "GET", "/a",
       R"({"id":"a.b","summary":"Named","method":"GET","path":"/a","class":"admin","page":"none",
           "params":[],"agent":{"rev":1}})"},
      {"an empty request body is raw; a cursor in the query pages by cursor",
       R"({"operationId": "a.b", "revision": 1, "inputSchema": {"requestBody": {},
           "parameters": [{"name": "page", "in": "query"}, {"name": "cursor", "in": "query"}]}})",
       "DELETE", "/a",
       R"({"id":"a.b","summary":"a.b","method":"DELETE","path":"/a","class":"write","page":"cursor",
           "body":"raw","params":[{"n":"page","in":"query","t":"json"},{"n":"cursor","in":"query","t":"json"}],
           "agent":{"rev":1}})"},
      {"a page in the query pages by page; a cursor in a header does not count",
       R"({"operationId": "a.b", "revision": 1, "inputSchema": {
           "parameters": [{"name": "cursor", "in": "header"}, {"name": "page"}],
           "requestBody": {"content": {"application/json": {"schema": {"type": "object"}}}}}})",
       "GET", "/a",
       R"({"id":"a.b","summary":"a.b","method":"GET","path":"/a","class":"read","page":"page",
           "body":"raw","params":[{"n":"cursor","in":"header","t":"json"},{"n":"page","in":"query","t":"json"}],
           "agent":{"rev":1}})"},
      {"a body schema whose properties are no object has fields but gives no parameters",
       R"({"operationId": "a.b", "revision": 1, "inputSchema": {
           "requestBody": {"content": {"application/json": {"schema": {"properties": []}}}}}})",
       "POST", "/a",
       R"({"id":"a.b","summary":"a.b","method":"POST","path":"/a","class":"write","page":"none",
           "body":"fields","params":[],"agent":{"rev":1}})"},
  };
  // In every row "agent" carries "rev". Each other fact is renamed (toolName to tool, idempotency
  // to idem, minimumApproval to minApproval and so on) and kept only when it is a string, so a
  // null or 3 drops its key.
  for (const auto& c : cases) {
    const auto description = tree(c.description);
    const CatalogDescription d(description);
    // Every row has a string operationId, so the optional is dereferenced unchecked. Method and
    // path pass through unchanged, even when empty.
    const auto compact = compact::operation(d, *d.operation_id(), c.method, c.path);
    EXPECT_EQ(json::to_text(compact), canonical(c.expected)) << c.name;
  }
}

}  // namespace
}  // namespace quenlor::ops
