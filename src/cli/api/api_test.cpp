// `api`: the checks of the method, the path, --args and --field before anything is sent, and the
// request as the service receives it.

#include <gtest/gtest.h>

#include "command_fixture.h"

namespace quenlor::cli::api {
namespace {

using test::CommandTest;
using test::Ran;
using test::Reply;

class Api : public CommandTest {};

// Every case must fail with its exact code and message, and across all cases the service must
// record no request.
TEST_F(Api, RefusedBeforeAnythingIsSent) {
  struct Case {
    std::vector<std::string> words;
    std::string_view code;
    std::string_view message;
  };
  const std::string path_message = "The path is an /api/v1 path such as /clients.";
  const std::string step_up_message =
      "Step-ups aren't available through `quenlor api`: `approvals approve` and `op run` ask for "
      "one when Quenlor needs it.";
  for (const Case& c : std::vector<Case>{
           {{"api"}, "MISSING_INPUT", "api needs method, path."},
           {{"api", "GET"}, "MISSING_INPUT", "api needs path."},
           {{"api", "FETCH", "/a/../b"}, "INVALID_INPUT", "The method is one of GET, POST, PUT, PATCH, DELETE."},
           {{"api", "GET", "clients"}, "INVALID_INPUT", path_message},
           {{"api", "GET", "/a/../b"}, "INVALID_INPUT", path_message},
           {{"api", "GET", "/a/.."}, "INVALID_INPUT", path_message},
           {{"api", "GET", "/x://y"}, "INVALID_INPUT", path_message},
           {{"api", "GET", "/api/v1"}, "INVALID_INPUT", path_message},
           {{"api", "POST", "/Terminal/Step-Ups/x"}, "INVALID_INPUT", step_up_message},
           {{"api", "GET", "//terminal/step-ups"}, "INVALID_INPUT", step_up_message},
           {{"api", "PATCH", "/x", "--args", "[1]"}, "INVALID_INPUT", "--args is a JSON object."},
           {{"api", "GET", "/x", "-f", "q"}, "INVALID_INPUT", "--field takes name=value, not q."},
       }) {
    Ran ran = run(c.words);
    ASSERT_FALSE(ran.result);
    EXPECT_EQ(ran.result.error().code, c.code);
    EXPECT_EQ(ran.result.error().message, c.message);
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(Api, FieldsAreQueryPairsForGetAndDelete) {
  service.script("GET", "/api/v1/clients", Reply::json(200, R"({"data":[{"id":"c1"}]})"));
  // The lowercase method shows upper-casing. The first value's "=" reaches the target encoded as
  // %3D, and -f is the short form of --field.
  Ran ran = run({"api", "get", "/api/v1/clients", "--field", "q=harbor=1", "-f", "limit=5"});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  EXPECT_EQ(ran.out, "{\"data\":[{\"id\":\"c1\"}]}\n");
  const auto sent = service.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  // The caller's /api/v1 prefix is not doubled, and the bearer token comes from the fixture's
  // sign-in.
  EXPECT_EQ(sent[0].target, "/api/v1/clients?q=harbor%3D1&limit=5");
  EXPECT_EQ(sent[0].body, "");
  EXPECT_EQ(sent[0].header("authorization"), "Bearer tok-1");
}

TEST_F(Api, FieldsAreBodyMembersForOtherMethods) {
  service.handle("POST", "/api/v1/notes", [](const test::RecordedRequest&) { return Reply::json(201, "{}"); });
  service.handle("PATCH", "/api/v1/x", [](const test::RecordedRequest&) { return Reply::json(200, "{}"); });
  // Body fields keep their JSON types, while Ann, which doesn't parse, is sent as a string.
  Ran ran = run({"api", "POST", "/notes", "--field", "count=5", "--field", "name=Ann", "--field", "ok=true",
                 "--field", "quoted=\"5\"", "--field", "list=[1, 2]"});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  // The field a=2 replaces --args' a and leaves b alone.
  ran = run({"api", "PATCH", "/x", "--args", R"({"a": 1, "b": 2})", "--field", "a=2"});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  // "-" reads the body from the fixture's standard input text.
  ran = run({"api", "PATCH", "/x", "--args", "-"}, {.stdin_text = R"({"from": "stdin"})"});
  ASSERT_TRUE(ran.result) << ran.result.error().message;

  const auto sent = service.requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].body, R"({"count":5,"name":"Ann","ok":true,"quoted":"5","list":[1,2]})");
  EXPECT_EQ(sent[0].header("content-type"), "application/json");
  EXPECT_EQ(sent[1].body, R"({"a":2,"b":2})");
  EXPECT_EQ(sent[2].body, R"({"from":"stdin"})");
}

TEST_F(Api, AListAnswerIsARecordViewForPeople) {
  service.script("GET", "/api/v1/things", Reply::json(200, R"({"data":[{"id":"t1"}],"total":1})"));
  // Even in table format the answer is shown as a record: the data array as a nested table under
  // its key, then total.
  Ran ran = run({"api", "GET", "/things"}, {.format = Format::table});
  ASSERT_TRUE(ran.result) << ran.result.error().message;
  EXPECT_EQ(ran.out, "data\n  ID\n  t1\ntotal  1\n");
}

TEST_F(Api, NotSignedIn) {
  // With no environment variables there is no sign-in to open.
  Ran ran = run({"api", "GET", "/things"}, {.env = {}});
  ASSERT_FALSE(ran.result);
  EXPECT_EQ(ran.result.error().code, "AUTHENTICATION_REQUIRED");
}

}  // namespace
}  // namespace quenlor::cli::api
