#include "json/list_text.h"

#include <string>
#include <vector>

#include <boost/json/monotonic_resource.hpp>
#include <gtest/gtest.h>

#include "json/access.h"
#include "json/parse.h"
#include "json/writer.h"

namespace quenlor::json {
namespace {

// A text is taken as a list exactly when its tree is an object whose "data" member is an array,
// and then each record's tree writes as that array's element does, and its envelope as the tree
// with that array emptied.
void expect_same_as_tree(const std::string& text) {
  const auto tree = parse(text);
  const boost::json::array* data = tree ? array_member(*tree, "data") : nullptr;
  std::string kept = text;
  const auto list = ListText::take(kept);
  ASSERT_EQ(list.has_value(), data != nullptr) << text;
  if (!list) {
    EXPECT_EQ(kept, text) << "a text that is not taken stays as it was";
    return;
  }
  ASSERT_EQ(list->size(), data->size()) << text;
  boost::json::value envelope = *tree;
  envelope.as_object()["data"] = boost::json::array();
  EXPECT_EQ(to_text(list->envelope()), to_text(envelope)) << text;
  for (std::size_t i = 0; i < list->size(); ++i) {
    EXPECT_EQ(to_text(list->record(i)), to_text((*data)[i])) << text << " record " << i;
    boost::json::monotonic_resource memory;
    EXPECT_EQ(to_text(list->record(i, &memory)), to_text((*data)[i])) << text << " record " << i;
  }
}

TEST(ListText, TakesWhatTheTreeReadsAsAListAndNothingElse) {
  const std::vector<std::string> texts = {
      // Lists: records of any kind, white space, other members before and after.
      R"({"data":[]})",
      R"( { "page" : {"nextCursor":"b"} , "data" : [ {"id":"a","n":[1,2.50,-0,1E2]} , 5 , null , "x\n" ] } )",
      R"({"data":[{"a":1,"a":2,"b":{"a":3,"a":4}}],"total":1})",
      // The last of repeated "data" members is the one a tree keeps.
      R"({"data":[1,2],"data":[3]})",
      R"({"data":"none","data":[3]})",
      R"({"data":[3],"data":"none"})",
      R"({"data":[3],"data":{"items":[1]}})",
      // A key is compared once decoded.
      R"({"d\u0061ta":[{"k":"\ud83d\ude00"}]})",
      // A "data" member deeper down does not count.
      R"({"page":{"data":[1]}})",
      // Not objects, or not JSON at all.
      R"([{"data":[1]}])",
      R"("data")",
      R"({"data":[1,]})",
      R"({"data":[01]})",
      R"({"data":[1]} x)",
      R"({"data":[1])",
      R"({"data":["\ud800"]})",
      "{\"data\":[\"\xC3\x28\"]}",
      "",
      std::string(200, '[') + std::string(200, ']'),
      R"({"data":[)" + std::string(126, '[') + std::string(126, ']') + "]}",
      R"({"data":[)" + std::string(127, '[') + std::string(127, ']') + "]}",
  };
  for (const std::string& text : texts) expect_same_as_tree(text);
}

}  // namespace
}  // namespace quenlor::json
