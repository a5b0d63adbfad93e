// The dotted-path lookup that the table, CSV and --fields share.

#include "json/access.h"

#include <string>

#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/writer.h"

namespace quenlor::json {
namespace {

TEST(DottedPath, FollowsObjectsOnlyAndSaysHowFarItGot) {
  const std::string text = R"({"a":{"b":{"c":1},"n":null,"s":"x","l":[{"c":2}]},"":{"":3},"d.e":4})";
  const boost::json::value record = parse(text).value();
  struct Case {
    std::string path;
    std::size_t names;  // followed
    bool whole;
    std::string reached;  // the value reached, as compact JSON
  };
  const Case cases[] = {
      {"a.b.c", 3, true, "1"},
      {"a.b", 2, true, R"({"c":1})"},
      {"a.n", 2, true, "null"},
      {"a.n.c", 2, false, "null"},            // stops at the null it meets
      {"a.s.c", 2, false, R"("x")"},          // a string is not entered
      {"a.l.0.c", 2, false, R"([{"c":2}])"},  // nor an array
      {"a.x.c", 1, false, R"({"b":{"c":1},"n":null,"s":"x","l":[{"c":2}]})"},
      {"x", 0, false, text},
      {".", 2, true, "3"},      // empty names are names too
      {"d.e", 0, false, text},  // a dot always splits
      {"a.b.c.", 3, false, "1"},
  };
  for (const Case& c : cases) {
    const PathReach reach = follow_path(record, c.path);
    EXPECT_EQ(reach.names, c.names) << c.path;
    EXPECT_EQ(reach.whole, c.whole) << c.path;
    EXPECT_EQ(to_text(*reach.value), c.reached) << c.path;
    EXPECT_EQ(at_path(record, c.path), c.whole ? reach.value : nullptr) << c.path;
  }
}

}  // namespace
}  // namespace quenlor::json
