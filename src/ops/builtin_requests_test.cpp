// Input checks, requests and paging on operations of the built-in catalog.

#include <string>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/writer.h"
#include "ops/registry.h"
#include "operation_fixture.h"

namespace quenlor::ops {
namespace {

// A missing id fails the test but yields a default-built operation, so the test body goes on
// without dereferencing null.
SharedOperation builtin(std::string_view id) {
  auto op = Registry::builtin().get(id);
  EXPECT_TRUE(op) << id;
  return op ? op : std::make_shared<const Operation>();
}

// The text must parse as a JSON object, as the result is dereferenced and converted unchecked.
Inputs inputs(std::string_view text) { return json::parse(text)->as_object(); }

// `coerce` checks one field's text against its type: a UUID stays the same string, a name is
// refused, and a field name differing only in case is unknown, with the real field names as
// choices.
TEST(BuiltinRequests, GetClient) {
  const auto op = builtin("clients.getClient");
  EXPECT_EQ(*op->coerce("clientId", "3F2C1A9E-0B7D-4E21-9C55-8D0E6F1A2B3C"),
            boost::json::value("3F2C1A9E-0B7D-4E21-9C55-8D0E6F1A2B3C"));
  EXPECT_EQ(op->coerce("clientId", "Acme Ltd").error().message, "clientId must be a valid id (UUID).");
  EXPECT_EQ(op->coerce("clientid", "x").error(),
            InputProblem("clients.getClient", "clientid", ProblemKind::unknown_field,
                         "clients.getClient has no field \"clientid\". Fields: clientId.", {"clientId"}));
  EXPECT_EQ(op->missing({}), (std::vector<std::string_view>{"clientId"}));

  // A value that is no id (a name the command line has not resolved) stays inside its segment.
  auto parts = op->http_parts(inputs(R"({"clientId":"Acme/../Ltd ü","expand":"all"})"));
  ASSERT_TRUE(parts) << parts.error().message;
  EXPECT_EQ(parts->method, Method::GET);
  EXPECT_EQ(parts->path, "/clients/Acme%2F..%2FLtd%20%C3%BC");
  EXPECT_EQ(parts->query, (std::vector<NameValue>{{"expand", "all"}}));
  EXPECT_FALSE(parts->body);
  // A value of exactly ".." is refused, as escaping leaves it unchanged and it would still act as
  // a parent segment.
  EXPECT_EQ(op->http_parts(inputs(R"({"clientId":".."})")).error().message, "clientId can't be ...");
}

TEST(BuiltinRequests, ListClients) {
  const auto op = builtin("clients.listClients");
  EXPECT_EQ(op->coerce("limit", "0").error().message, "limit must be at least 1.");
  EXPECT_EQ(op->coerce("limit", "101").error().message, "limit must be at most 100.");
  EXPECT_TRUE(op->coerce("limit", "10")->is_uint64());
  EXPECT_TRUE(op->missing({}).empty());

  // A null cursor adds no query parameter; the others follow input order and the test expects
  // their values unescaped.
  auto parts = op->http_parts(inputs(R"({"q":"acme & sons","limit":10,"cursor":null})"));
  ASSERT_TRUE(parts) << parts.error().message;
  EXPECT_EQ(parts->path, "/clients");
  EXPECT_EQ(parts->query, (std::vector<NameValue>{{"q", "acme & sons"}, {"limit", "10"}}));
  EXPECT_FALSE(parts->body);

  // The next page keeps the current inputs and sets "cursor" from page.nextCursor; a null
  // nextCursor means no further page.
  const auto next =
      op->next_page(inputs(R"({"limit":10})"), *json::parse(R"({"data":[{}],"page":{"nextCursor":"c2"}})"));
  ASSERT_TRUE(next);
  EXPECT_EQ(json::to_text(*next), R"({"limit":10,"cursor":"c2"})");
  EXPECT_FALSE(op->next_page({}, *json::parse(R"({"data":[],"page":{"nextCursor":null}})")));
}

// `missing` lists the absent required fields in declared order, and an enum refusal carries its
// allowed values.
TEST(BuiltinRequests, CreateClient) {
  const auto op = builtin("clients.createClient");
  EXPECT_EQ(op->missing({}), (std::vector<std::string_view>{"name", "kind"}));
  EXPECT_EQ(op->coerce("kind", "Person").error().allowed, (std::vector<std::string>{"individual", "business"}));
  EXPECT_EQ(op->coerce("name", "").error().message, "name must be at least 1 characters.");

  // In a body a null field stays as null, unlike a null query parameter, which is dropped.
  auto parts = op->http_parts(inputs(R"({"name":"Acme","kind":"business","email":null})"));
  ASSERT_TRUE(parts) << parts.error().message;
  EXPECT_EQ(parts->method, Method::POST);
  EXPECT_EQ(parts->path, "/clients");
  EXPECT_TRUE(parts->query.empty());
  ASSERT_TRUE(parts->body);
  EXPECT_EQ(json::to_text(*parts->body), R"({"name":"Acme","kind":"business","email":null})");
}

// An input named like a header is sent as a header and left out of the body; the id fills the
// path, so only "note" stays in the body.
TEST(BuiltinRequests, RequestGrantTravelsAsAHeader) {
  const auto op = builtin("auth-and-tenancy.requestAccessRenewal");
  auto parts = op->http_parts(inputs(
      R"({"requestAccessId":"3f2c1a9e-0b7d-4e21-9c55-8d0e6f1a2b3c","note":"Please",
          "x-quenlor-request-grant":"g-123"})"));
  ASSERT_TRUE(parts) << parts.error().message;
  EXPECT_EQ(parts->path, "/tenancy/request-access/3f2c1a9e-0b7d-4e21-9c55-8d0e6f1a2b3c/renewals");
  EXPECT_EQ(parts->headers, (std::vector<NameValue>{{"x-quenlor-request-grant", "g-123"}}));
  EXPECT_EQ(json::to_text(*parts->body), R"({"note":"Please"})");
}

// With numbered pages, page 3 and "hasMore": true give page 4, and the next inputs hold only what
// the current ones held.
TEST(BuiltinRequests, PageNumbers) {
  const auto op = builtin("compliance.listComplianceStaff");
  const auto page = op->coerce("page", "3");
  ASSERT_TRUE(page);
  Inputs current;
  current["page"] = *page;
  const auto next = op->next_page(current, *json::parse(R"({"data":[1],"hasMore":true})"));
  ASSERT_TRUE(next);
  EXPECT_EQ(json::to_text(*next), R"({"page":4})");
}

}  // namespace
}  // namespace quenlor::ops
