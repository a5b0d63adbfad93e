/*
 * Drives render::project, project_payload and items over parsed JSON and compares compact text, so
 * the order of output members is checked too. The project table covers the following: dotted paths
 * picking members, siblings merging under a shared prefix, arrays, scalars and missing members
 * giving nothing, nulls met on the way being kept, and members placed in the order paths first
 * reach them.
 */
#include <string>

#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/writer.h"
#include "output/render.h"

namespace quenlor::render {
namespace {

std::string projected(std::string_view value, const Projection& paths) {
  return json::to_text(project(json::parse(value).value(), paths));
}

TEST(Project, CutsObjectsDownToThePaths) {
  struct Case {
    const char* name;
    const char* value;
    Projection paths;
    const char* expected;
  };
  // New members go to the end of an object already built. In "three levels interleaved", d is
  // placed before c because a.b.d runs first. A later path into a member copied whole only
  // rewrites a value it already holds.
  const Case cases[] = {
      {"members follow the paths, not the value",
       R"({"id":1,"client":{"name":"A","email":"a@x"},"x":3})",
       {"client.name", "id"},
       R"({"client":{"name":"A"},"id":1})"},
      {"siblings merge under one member",
       R"({"a":{"b":1,"c":2,"d":3}})",
       {"a.b", "a.c"},
       R"({"a":{"b":1,"c":2}})"},
      {"a whole member stays whole", R"({"a":{"b":1,"c":2}})", {"a", "a.b"}, R"({"a":{"b":1,"c":2}})"},
      {"arrays are not entered", R"({"tags":["x","y"],"id":1})", {"tags.0", "id"}, R"({"id":1})"},
      {"a null on the way is kept", R"({"a":null})", {"a.b"}, R"({"a":null})"},
      {"scalars are not entered", R"({"a":"text","b":5,"c":true})", {"a.x", "b.x", "c.x"}, "{}"},
      {"missing members give nothing", R"({"a":{"b":1}})", {"z", "a.z", "a.b.c"}, "{}"},
      {"a repeated path keeps its first place", R"({"a":1,"b":2})", {"a", "b", "a"}, R"({"a":1,"b":2})"},
      {"paths are used as given",
       R"({"Name":1," name":2,"":3,"a":{"":4}})",
       {"name", " name", "", "a."},
       R"({" name":2,"":3,"a":{"":4}})"},
      {"no paths give an empty object", R"({"a":1})", {}, "{}"},
      // Nested paths that share more than their first member all survive.
      {"deep siblings merge",
       R"({"client":{"address":{"city":"X","zip":"1","street":"S"},"name":"N"}})",
       {"client.address.city", "client.address.zip"},
       R"({"client":{"address":{"city":"X","zip":"1"}}})"},
      {"a deep path then its whole parent",
       R"({"a":{"b":{"c":1,"d":2}}})",
       {"a.b.c", "a.b"},
       R"({"a":{"b":{"c":1,"d":2}}})"},
      {"a whole parent then a deep path",
       R"({"a":{"b":{"c":1,"d":2},"e":3}})",
       {"a.b", "a.b.c"},
       R"({"a":{"b":{"c":1,"d":2}}})"},
      {"three levels interleaved",
       R"({"a":{"b":{"c":1,"d":2},"x":{"y":3}}})",
       {"a.b.d", "a.x.y", "a.b.c"},
       R"({"a":{"b":{"d":2,"c":1},"x":{"y":3}}})"},
  };
  // The case name is streamed so a failing comparison says which case broke.
  for (const auto& c : cases) {
    EXPECT_EQ(projected(c.value, c.paths), c.expected) << c.name;
  }
}

TEST(Project, LeavesNonObjectsAlone) {
  // A value that is not an object comes back unchanged, so its compact text equals the input.
  for (const char* value : {"[1,2]", "\"x\"", "5", "null", "true"}) {
    EXPECT_EQ(projected(value, {"a"}), value);
  }
}

TEST(ProjectPayload, ProjectsRecordsOfAListAndKeepsTheRest) {
  // The 7 in data is not an object, so project returns it as it is, while both records are cut to
  // id and page passes through untouched.
  const auto list = json::parse(R"({"data":[{"id":1,"n":"a"},{"id":2,"n":"b"},7],"page":{"next":"c"}})").value();
  EXPECT_EQ(json::to_text(project_payload(list, true, {"id"})),
            R"({"data":[{"id":1},{"id":2},7],"page":{"next":"c"}})");
  // Not a list: the object itself is projected.
  EXPECT_EQ(json::to_text(project_payload(list, false, {"page.next"})), R"({"page":{"next":"c"}})");
  // No projection: the value as it is.
  EXPECT_EQ(project_payload(list, true, {}), list);
  // A list object without a "data" array is left as it is.
  const auto odd = json::parse(R"({"data":{"id":1},"x":2})").value();
  // data here is an object, not an array, so the value comes back untouched even though is_list is
  // true.
  EXPECT_EQ(project_payload(odd, true, {"id"}), odd);
  // A bare array projects its records, as csv and id output select from them.
  const auto bare = json::parse(R"([{"id":1,"n":"a"},{"n":"b"}])").value();
  // The record without id becomes an empty object rather than being dropped, so the count stays
  // two.
  EXPECT_EQ(json::to_text(project_payload(bare, true, {"id"})), R"([{"id":1},{}])");
}

TEST(Items, RecordsOfArraysAndListObjects) {
  // items reads a bare array or the "data" array of an object. A data object, another member name
  // or a scalar gives an empty span.
  EXPECT_EQ(items(json::parse("[1,2,3]").value()).size(), 3u);
  EXPECT_EQ(items(json::parse(R"({"data":[1,2],"page":{}})").value()).size(), 2u);
  EXPECT_TRUE(items(json::parse(R"({"data":{"a":1}})").value()).empty());
  EXPECT_TRUE(items(json::parse(R"({"items":[1]})").value()).empty());
  EXPECT_TRUE(items(json::parse("5").value()).empty());
}

}  // namespace
}  // namespace quenlor::render
