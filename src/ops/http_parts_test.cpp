/*
 * Exercises request building: percent-encoding of one path segment, the text form of JSON values,
 * and Operation::http_parts for path holes, missing or unsafe path values, routeless operations
 * and where each input lands. Operations and inputs are both built from JSON text, so each case
 * reads as data.
 */
#include "ops/http_parts.h"

#include <string>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/writer.h"
#include "ops/operation.h"
#include "ops/path_encoding.h"
#include "operation_fixture.h"

namespace quenlor::ops {
namespace {

using test::fixture;

// An operation with the given method, path, body kind and parameters.
SharedOperation route(std::string_view method, std::string_view path, std::string_view body,
                      std::string_view params = "") {
  // Method, path and body kind are pasted in unescaped, so they must hold no quote or backslash;
  // an empty body kind leaves the body member out, and params is spliced into the array as raw
  // JSON text.
  std::string text = R"({"id":"t.op","summary":"S","class":"write","page":"none","method":")";
  text += method;
  text += R"(","path":")";
  text += path;
  text += '"';
  if (!body.empty()) text += R"(,"body":")" + std::string(body) + '"';
  text += R"(,"params":[)" + std::string(params) + "]}";
  return fixture(text);
}

Inputs inputs(std::string_view text) {
  auto v = json::parse(text);
  // Text that is not a JSON object fails the test here and yields empty inputs instead of crashing
  // the caller.
  EXPECT_TRUE(v && v->is_object()) << text;
  return v && v->is_object() ? v->get_object() : Inputs{};
}

// "absent" keeps a missing body apart from an empty one, which prints as "{}".
std::string body_text(const HttpParts& parts) { return parts.body ? json::to_text(*parts.body) : "absent"; }

const SharedOperation get_client = fixture(R"({"id":"clients.getClient","summary":"Get a client",
  "method":"GET","path":"/clients/{clientId}","class":"read","page":"none",
  "params":[{"n":"clientId","in":"path","t":"string","req":true,"fmt":"uuid"}]})");

TEST(PathEncoding, KeepsOnlyUnreservedBytes) {
  struct Case {
    const char* value;
    const char* encoded;
  };
  // Only letters, digits and -._~ pass; every other byte becomes % and two uppercase hex digits,
  // so the two UTF-8 bytes of ü give two escapes and an existing "%2F" is escaped again to
  // "%252F".
  const Case cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a/b c", "a%2Fb%20c"},
      {"ü", "%C3%BC"},
      {"é", "%C3%A9"},
      {"%2F", "%252F"},
      {"?#[]@!$&'()*+,;=:", "%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D%3A"},
      {"\r\n\x7f\xff", "%0D%0A%7F%FF"},
      {"{x}", "%7Bx%7D"},
  };
  for (const auto& c : cases) {
    std::string out = "/";
    append_path_segment_encoded(out, c.value);
    EXPECT_EQ(out, std::string("/") + c.encoded) << c.value;
  }
  std::string nul = "x";
  append_path_segment_encoded(nul, std::string_view("\0", 1));
  EXPECT_EQ(nul, "x%00");
}

TEST(TextForm, StringsBareOtherValuesCompact) {
  EXPECT_EQ(text_form(boost::json::value("a \"b\"")), "a \"b\"");
  EXPECT_EQ(text_form(boost::json::value(25)), "25");
  EXPECT_EQ(text_form(boost::json::value(2.5)), "2.5");
  EXPECT_EQ(text_form(boost::json::value(3.0)), "3.0");
  EXPECT_EQ(text_form(boost::json::value(true)), "true");
  EXPECT_EQ(text_form(boost::json::value(nullptr)), "null");
  EXPECT_EQ(text_form(*json::parse(R"([1, "x", {"a": 1}])")), R"([1,"x",{"a":1}])");
}

// expand matches no parameter and the GET has no body kind, so it goes to the query, while
// clientId is consumed by the path and not sent again.
TEST(HttpParts, GetClientPutsItsIdInThePathAndLeftoversInTheQuery) {
  auto parts =
      get_client->http_parts(inputs(R"({"expand":"all","clientId":"3f2c1a9e-0b7d-4e21-9c55-8d0e6f1a2b3c"})"));
  ASSERT_TRUE(parts) << parts.error().message;
  EXPECT_EQ(parts->method, Method::GET);
  EXPECT_EQ(parts->path, "/clients/3f2c1a9e-0b7d-4e21-9c55-8d0e6f1a2b3c");
  EXPECT_EQ(parts->query, (std::vector<NameValue>{{"expand", "all"}}));
  EXPECT_TRUE(parts->headers.empty());
  EXPECT_FALSE(parts->body);
}

TEST(HttpParts, PathHoles) {
  struct Case {
    const char* path;
    const char* inputs;
    const char* result;
  };
  // Template parsing traced: "{x" with no close takes "x" as its name; "{x}{x}" fills both holes
  // from one input; a lone "}" is copied literally; in "{x{y}" the name runs to the next "}",
  // giving "x{y"; "{}" looks up the empty key. Only "", "." and ".." are refused.
  const Case cases[] = {
      {"/a/{x}", R"({"x":"a/b c"})", "/a/a%2Fb%20c"},
      {"/a/{x}", R"({"x":"ü"})", "/a/%C3%BC"},
      {"/a/{x}", R"({"x":42})", "/a/42"},
      {"/a/{x}", R"({"x":3.0})", "/a/3.0"},
      {"/a/{x}", R"({"x":true})", "/a/true"},
      {"/a/{x}", R"({"x":[1,"a"]})", "/a/%5B1%2C%22a%22%5D"},
      {"/a/{x}", R"({"x":"..."})", "/a/..."},
      {"/a/{x}", R"({"x":".a"})", "/a/.a"},
      {"/a/{x", R"({"x":1})", "/a/1"},
      {"/a/{x}/b/{y}.json", R"({"y":"2","x":"1"})", "/a/1/b/2.json"},
      {"/a/{x}{x}", R"({"x":"1"})", "/a/11"},
      {"/a}/b", R"({})", "/a}/b"},
      {"/a/{x{y}", R"({"x{y":"1"})", "/a/1"},
      {"/plain", R"({})", "/plain"},
      {"/a/{}", R"({"":"v"})", "/a/v"},
  };
  for (const auto& c : cases) {
    auto parts = route("POST", c.path, "")->http_parts(inputs(c.inputs));
    ASSERT_TRUE(parts) << c.path << " " << c.inputs << ": " << parts.error().message;
    EXPECT_EQ(parts->path, c.result) << c.path << " " << c.inputs;
    EXPECT_FALSE(parts->body) << c.path << " " << c.inputs;  // a value used in the path is not sent again
  }
}

TEST(HttpParts, PathProblems) {
  struct Case {
    const char* inputs;
    ProblemKind kind;
    const char* message;
  };
  // The message pastes the value straight after "be", so an empty value reads "can't be ." and "."
  // reads "can't be ..". Keys match case-sensitively, so "clientid" leaves clientId missing.
  const Case cases[] = {
      {R"({})", ProblemKind::missing, "clients.getClient needs clientId."},
      {R"({"clientId":null})", ProblemKind::missing, "clients.getClient needs clientId."},
      {R"({"clientid":"x"})", ProblemKind::missing, "clients.getClient needs clientId."},
      {R"({"clientId":""})", ProblemKind::invalid_value, "clientId can't be ."},
      {R"({"clientId":"."})", ProblemKind::invalid_value, "clientId can't be .."},
      {R"({"clientId":".."})", ProblemKind::invalid_value, "clientId can't be ..."},
  };
  for (const auto& c : cases) {
    auto parts = get_client->http_parts(inputs(c.inputs));
    ASSERT_FALSE(parts) << c.inputs;
    EXPECT_EQ(parts.error(), InputProblem("clients.getClient", "clientId", c.kind, c.message)) << c.inputs;
  }
  // The first problem, left to right, is the one reported.
  auto two = route("GET", "/a/{x}/{y}", "")->http_parts(inputs(R"({"y":".."})"));
  EXPECT_EQ(two.error().field, "x");
}

TEST(HttpParts, OperationsWithoutARoute) {
  // A route is refused when the method is unknown, as TRACE is here, or the path is empty; the
  // problem names no field.
  const InputProblem expected("t.op", std::nullopt, ProblemKind::invalid_value,
                              "t.op has no API route in this version of quenlor; update quenlor "
                              "to run it.");
  EXPECT_EQ(route("TRACE", "/a", "")->http_parts({}).error(), expected);
  EXPECT_EQ(route("GET", "", "")->http_parts({}).error(), expected);
}

TEST(HttpParts, Placement) {
  // stray is declared in the path but has no hole in "/r/{id}", so it is handled like any other
  // leftover, and f, declared for the body, gets no special place either.
  const std::string params =
      R"({"n":"id","in":"path","t":"string"},
         {"n":"q","in":"query","t":"array"},
         {"n":"x-quenlor-request-grant","in":"header","t":"string"},
         {"n":"n","in":"header","t":"integer"},
         {"n":"f","in":"body","t":"json"},
         {"n":"stray","in":"path","t":"string"})";
  struct Case {
    const char* method;
    const char* body_kind;
    const char* inputs;
    std::vector<NameValue> query;
    std::vector<NameValue> headers;
    const char* body;
  };
  // Traced: in the GET, f goes as compact JSON and the array q becomes one pair per element; in
  // the first DELETE, [] adds no pair and a top-level null is dropped, but a null inside q is sent
  // as "null"; a body kind gives "{}" even with nothing left, and a body keeps f:null.
  const Case cases[] = {
      // Bodiless GET and DELETE: everything that is no header goes to the query.
      {"GET",
       "",
       R"({"id":"1","f":{"a":1},"q":["a","b"],"extra":2.0,"stray":"s"})",
       {{"f", R"({"a":1})"}, {"q", "a"}, {"q", "b"}, {"extra", "2.0"}, {"stray", "s"}},
       {},
       "absent"},
      {"DELETE", "", R"({"id":"1","extra":[],"f":null,"q":[null,1]})", {{"q", "null"}, {"q", "1"}}, {}, "absent"},
      // With a body kind, leftovers go to the body; query parameters still go to the query.
      {"DELETE", "fields", R"({"id":"1","extra":1,"q":["a"]})", {{"q", "a"}}, {}, R"({"extra":1})"},
      {"POST",
       "",
       R"({"id":"1","q":[],"f":null,"extra":[1,2],"stray":"s"})",
       {},
       {},
       R"({"f":null,"extra":[1,2],"stray":"s"})"},
      {"POST", "fields", R"({"id":"1"})", {}, {}, "{}"},
      {"POST", "raw", R"({"id":"1"})", {}, {}, "{}"},
      {"POST", "", R"({"id":"1"})", {}, {}, "absent"},
      {"PUT", "", R"({"id":"1","q":null})", {}, {}, "absent"},
      // Headers in input order; null left out; non-strings in their text form.
      {"PATCH",
       "",
       R"({"n":7,"id":"1","x-quenlor-request-grant":"g","f":1})",
       {},
       {{"n", "7"}, {"x-quenlor-request-grant", "g"}},
       R"({"f":1})"},
      {"GET", "", R"({"x-quenlor-request-grant":null,"id":"1"})", {}, {}, "absent"},
  };
  for (const auto& c : cases) {
    auto parts = route(c.method, "/r/{id}", c.body_kind, params)->http_parts(inputs(c.inputs));
    ASSERT_TRUE(parts) << c.method << " " << c.inputs << ": " << parts.error().message;
    EXPECT_EQ(parts->path, "/r/1");
    EXPECT_EQ(parts->query, c.query) << c.method << " " << c.inputs;
    EXPECT_EQ(parts->headers, c.headers) << c.method << " " << c.inputs;
    EXPECT_EQ(body_text(*parts), c.body) << c.method << " " << c.inputs;
  }
}

}  // namespace
}  // namespace quenlor::ops
