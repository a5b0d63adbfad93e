/*
 * Checks Operation::next_page for cursor and page-number paging, building list operations from
 * JSON text and comparing the next inputs as compact JSON, or "none". Each table pins the order in
 * which the answer is searched and the edge values where paging stops.
 */
#include <optional>
#include <string>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/writer.h"
#include "ops/operation.h"
#include "operation_fixture.h"

namespace quenlor::ops {
namespace {

using test::fixture;

// The page kind is pasted into the JSON text unescaped.
SharedOperation paged(std::string_view page) {
  return fixture(std::string(R"({"id":"t.list","summary":"S","method":"GET","path":"/t",
      "class":"read","params":[],"page":")") +
                 std::string(page) + "\"}");
}

// The next inputs as compact JSON, or "none".
std::string next(const Operation& op, std::string_view inputs, std::string_view answer) {
  // Text that fails to parse shows up as "bad fixture" alongside a failed expectation.
  const auto i = json::parse(inputs);
  const auto a = json::parse(answer);
  EXPECT_TRUE(i && a) << inputs << " " << answer;
  if (!i || !a) return "bad fixture";
  const auto n = op.next_page(i->as_object(), *a);
  return n ? json::to_text(*n) : "none";
}

struct Case {
  const char* inputs;
  const char* answer;
  const char* next;
};

TEST(NextPage, Cursor) {
  const auto op = paged("cursor");
  // A page object holding nextCursor decides, even when it is null; an array or keyless page falls
  // back to the top level, then to data as an object. An empty or non-string cursor ends paging
  // without looking further, and data as an array is never searched.
  const Case cases[] = {
      {R"({"limit":10})", R"({"page":{"nextCursor":"c2"}})", R"({"limit":10,"cursor":"c2"})"},
      {R"({"cursor":"c1","limit":10})", R"({"page":{"nextCursor":"c2"}})", R"({"cursor":"c2","limit":10})"},
      {R"({})", R"({"page":{"nextCursor":null},"nextCursor":"x"})", "none"},
      {R"({})", R"({"page":{"other":1},"nextCursor":"x"})", R"({"cursor":"x"})"},
      {R"({})", R"({"page":["nextCursor"],"nextCursor":"x"})", R"({"cursor":"x"})"},
      {R"({})", R"({"nextCursor":""})", "none"},
      {R"({})", R"({"nextCursor":5})", "none"},
      {R"({})", R"({"nextCursor":"","data":{"nextCursor":"y"}})", "none"},
      {R"({})", R"({"data":{"nextCursor":"y"}})", R"({"cursor":"y"})"},
      {R"({})", R"({"data":[{"nextCursor":"y"}]})", "none"},
      {R"({})", R"({"data":[]})", "none"},
      {R"({})", R"(["nextCursor"])", "none"},
      {R"({})", R"("c2")", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(next(*op, c.inputs, c.answer), c.next) << c.answer;
}

TEST(NextPage, PageNumbers) {
  const auto op = paged("page");
  // Precedence traced: nextPage decides first (0 is accepted, 2.0 and -1 are not), then hasMore
  // (only a real true), then pages, then the records. For pages 4 with top-level page "2" and
  // data.page 3, the string is found first and is no number, so the current page stays 1 and the
  // next is 2.
  const Case cases[] = {
      // hasMore
      {R"({})", R"({"hasMore":true})", R"({"page":2})"},
      {R"({"page":3})", R"({"hasMore":true})", R"({"page":4})"},
      {R"({"page":3})", R"({"hasMore":false,"data":[1]})", "none"},
      {R"({"page":3})", R"({"hasMore":"true"})", "none"},
      {R"({})", R"({"data":{"hasMore":true}})", R"({"page":2})"},
      // nextPage decides first, whatever it holds
      {R"({})", R"({"nextPage":7,"hasMore":false})", R"({"page":7})"},
      {R"({})", R"({"nextPage":null,"hasMore":true})", "none"},
      {R"({})", R"({"nextPage":2.0})", "none"},
      {R"({})", R"({"nextPage":-1})", "none"},
      {R"({})", R"({"data":{"nextPage":5},"hasMore":false})", R"({"page":5})"},
      {R"({})", R"({"nextPage":0})", R"({"page":0})"},
      // pages and page
      {R"({})", R"({"pages":4,"page":4})", "none"},
      {R"({})", R"({"pages":4,"page":2})", R"({"page":3})"},
      {R"({"page":2})", R"({"pages":4})", R"({"page":3})"},
      {R"({"page":4})", R"({"pages":4})", "none"},
      {R"({})", R"({"pages":4,"page":"2","data":{"page":3}})", R"({"page":2})"},
      {R"({})", R"({"data":{"pages":4,"page":3}})", R"({"page":4})"},
      {R"({})", R"({"pages":null,"data":{"pages":4}})", "none"},
      {R"({})", R"({"pages":"4","data":[1]})", R"({"page":2})"},
      {R"({"page":9})", R"({"pages":4})", "none"},
      // the records themselves
      {R"({})", R"({"data":[1]})", R"({"page":2})"},
      {R"({})", R"({"data":[]})", "none"},
      {R"({})", R"({"data":{"items":[1],"total":5}})", R"({"page":2})"},
      {R"({})", R"({"data":{"items":[],"total":5}})", "none"},
      {R"({})", R"({"data":{"a":[1],"b":[2]}})", "none"},
      {R"({})", R"({"data":{"total":5}})", "none"},
      {R"({})", R"({"data":"x"})", "none"},
      {R"({})", R"({})", "none"},
      {R"({})", R"([1,2])", "none"},
      // the current page must be an unsigned JSON integer, else it counts as 1
      {R"({"page":"3"})", R"({"hasMore":true})", R"({"page":2})"},
      {R"({"page":3.0})", R"({"hasMore":true})", R"({"page":2})"},
      {R"({"page":-3})", R"({"hasMore":true})", R"({"page":2})"},
      {R"({"a":1,"page":"3","b":2})", R"({"hasMore":true})", R"({"a":1,"page":2,"b":2})"},
      // the largest page number has no page after it
      {R"({"page":18446744073709551615})", R"({"hasMore":true})", "none"},
      {R"({"page":18446744073709551615})", R"({"data":[1]})", "none"},
      {R"({"page":18446744073709551614})", R"({"data":[1]})", R"({"page":18446744073709551615})"},
      {R"({})", R"({"pages":18446744073709551615,"page":18446744073709551615})", "none"},
      {R"({})", R"({"nextPage":18446744073709551615})", R"({"page":18446744073709551615})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(next(*op, c.inputs, c.answer), c.next) << c.inputs << " " << c.answer;
  }
  // A page computed by adding one is stored as an unsigned integer.
  const auto n = op->next_page({}, *json::parse(R"({"hasMore":true})"));
  ASSERT_TRUE(n);
  EXPECT_TRUE(n->at("page").is_uint64());

  // Values built in code hold non-negative integers as signed ones; they count all the same.
  const auto built = op->next_page({{"page", 3}}, boost::json::object{{"pages", 5}});
  ASSERT_TRUE(built);
  EXPECT_EQ(json::to_text(*built), R"({"page":4})");
}

TEST(NextPage, OperationsThatDoNotPage) {
  // Only cursor and page paging ever yield a next page; these kinds give none whatever the answer
  // says.
  for (const char* kind : {"none", "offset"}) {
    const auto op = paged(kind);
    for (const char* answer : {R"({"hasMore":true})", R"({"nextCursor":"c"})", R"({"data":[1]})"}) {
      EXPECT_EQ(next(*op, "{}", answer), "none") << kind << " " << answer;
    }
  }
}

}  // namespace
}  // namespace quenlor::ops
