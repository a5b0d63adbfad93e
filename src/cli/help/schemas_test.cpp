/*
 * Pins the exact compact JSON text of every schema document, so any change to a key, a value or
 * the order of the emplace calls in schemas.cpp must be mirrored in these strings. The operation
 * case builds operations from fixture JSON through test::fixture and compares their input schemas.
 */
#include "cli/help/schemas.h"

#include <string>

#include <gtest/gtest.h>

#include "json/writer.h"
#include "operation_fixture.h"

namespace quenlor::cli::help {
namespace {

// Serializes without whitespace, keeping the key order of the object.
std::string compact(const boost::json::value& value) { return json::to_text(value); }

TEST(Schemas, TheListOfNames) {
  // The three names, in the order schema_names adds them.
  EXPECT_EQ(compact(schema_names()), R"j({"data":["error","pending_approval","<operationId>"]})j");
}

TEST(Schemas, ErrorSchemaDescribesTheErrorObject) {
  EXPECT_EQ(compact(error_schema()),
            R"j({"$schema":"https://json-schema.org/draft/2020-12/schema","title":"quenlor error (stderr)",)j"
            R"j("type":"object","required":["error"],"properties":{"error":{"type":"object",)j"
            R"j("required":["code","message","exit_code","retryable"],"properties":{)j"
            R"j("code":{"type":"string","description":"Quenlor's error code, passed through; or the )j"
            "CLI's own (UNKNOWN_FLAG, MISSING_INPUT\u2026).\"},"
            R"j("message":{"type":"string"},)j"
            R"j("exit_code":{"type":"integer","enum":[0,1,2,3,4,5,6,7,8,9,130]},)j"
            R"j("retryable":{"type":"boolean"},)j"
            R"j("retry_after":{"type":"integer","description":"Seconds, with exit 8."},)j"
            R"j("fields":{"type":"array","items":{"type":"object","properties":{"path":{"type":"string"},)j"
            R"j("code":{"type":"string"},"message":{"type":"string"},)j"
            R"j("allowed":{"type":"array","items":{"type":"string"}}}}},)j"
            R"j("candidates":{"type":"array","items":{"type":"object","properties":{)j"
            R"j("id":{"type":"string"},"label":{"type":"string"}}}},)j"
            R"j("request_id":{"type":"string"},"docs_url":{"type":"string"}}}}})j");
  // Also checks the "$schema" text by its length, 44 bytes, apart from the full comparison.
  EXPECT_EQ(error_schema().at("$schema").as_string().size(), 44u);
}

// Optional members appear after the required ones, in insertion order.
TEST(Schemas, PendingApprovalSchema) {
  EXPECT_EQ(
      compact(pending_approval_schema()),
      R"j({"$schema":"https://json-schema.org/draft/2020-12/schema",)j"
      R"j("title":"quenlor pending approval (stdout, exit 7)","type":"object",)j"
      R"j("required":["status","approval_id","operation_id","ceremony"],"properties":{)j"
      R"j("status":{"const":"pending_approval"},)j"
      R"j("approval_id":{"type":"string","description":"Wait for it with `quenlor approvals wait <approval_id>`."},)j"
      R"j("operation_id":{"type":"string"},"ceremony":{"enum":["confirm","fresh_sign_in"]},)j"
      R"j("approve_url":{"type":"string","description":"Quenlor's page where the person approves."},)j"
      R"j("expires_at":{"type":"string","format":"date-time"},)j"
      R"j("reasons":{"type":"array","items":{"type":"string"}}}})j");
}

// Each case is an operation in fixture JSON and the exact input schema it must produce; `name`
// labels a failing case.
TEST(Schemas, OperationInputSchema) {
  struct Case {
    const char* name;
    const char* operation;
    const char* expected;
  };
  // The first case uses every parameter member the fixture accepts. In its expectation, the json
  // and unknown kinds ("mystery") get no "type", the nullable kind gets a type pair, and only "id"
  // is required. The second case shows that empty properties and required are still written.
  const Case cases[] = {
      {"every member of a parameter",
       R"j({"id": "a.b", "summary": "s", "method": "POST", "path": "/x", "class": "write",
           "page": "none", "params": [
         {"n": "id", "in": "path", "t": "string", "req": true, "fmt": "uuid"},
         {"n": "kind", "in": "body", "t": "string", "req": true, "null": true,
          "enum": ["a", "b"], "def": "a", "d": "The kind."},
         {"n": "n", "in": "query", "t": "integer", "min": 1.0, "max": 100.0},
         {"n": "text", "in": "body", "t": "string", "minLen": 1.0, "maxLen": 20.0},
         {"n": "any", "in": "body", "t": "json", "null": true, "d": "Anything."},
         {"n": "other", "in": "body", "t": "mystery"}
       ]})j",
       R"j({"$schema":"https://json-schema.org/draft/2020-12/schema","title":"a.b input",)j"
       R"j("type":"object","properties":{)j"
       R"j("id":{"type":"string","format":"uuid"},)j"
       R"j("kind":{"type":["string","null"],"enum":["a","b"],"default":"a","description":"The kind."},)j"
       R"j("n":{"type":"integer","minimum":1.0,"maximum":100.0},)j"
       R"j("text":{"type":"string","minLength":1.0,"maxLength":20.0},)j"
       R"j("any":{"description":"Anything."},"other":{}},"required":["id"]})j"},
      {"no parameters",
       R"j({"id": "a.c", "summary": "s", "method": "GET", "path": "/x", "class": "read",
           "page": "none", "params": []})j",
       R"j({"$schema":"https://json-schema.org/draft/2020-12/schema","title":"a.c input",)j"
       R"j("type":"object","properties":{},"required":[]})j"},
  };
  for (const auto& c : cases) {
    // test::fixture turns the text into an operation; the schema reads it through a pointer.
    const auto operation = test::fixture(c.operation);
    EXPECT_EQ(compact(operation_input_schema(*operation)), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quenlor::cli::help
