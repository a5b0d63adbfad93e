// Fuzzes the compact form of live catalog entries, which reads loosely shaped JSON from the
// service: any document either fails to parse or gives a compact operation object, never a
// crash, with the keys in their fixed order and a summary of at most 200 characters; the kind and
// parameter rules hold for every member value taken as a schema.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "json/tree.h"
#include "ops/compact.h"
#include "unicode/utf8.h"

using namespace quenlor;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void check_operation(const boost::json::object& o) {
  constexpr std::array<std::string_view, 10> order = {"id",    "summary", "about", "method", "path",
                                                      "class", "page",    "body",  "params", "agent"};
  std::size_t next = 0;
  for (const auto& member : o) {
    while (next < order.size() && order[next] != member.key()) ++next;
    check(next < order.size());
  }
  check(unicode::scalar_count(o.at("summary").as_string()) <= 200);
  check(o.at("params").is_array() && o.at("agent").is_object());
}

void check_schema(const boost::json::value& schema) {
  const auto kind = ops::compact::kind(schema);
  check(!kind.word.empty());
  const auto p = ops::compact::param("n", "query", false, schema, std::nullopt);
  check(p.at("t").as_string() == kind.word);
  if (const auto* d = p.if_contains("d")) check(unicode::scalar_count(d->as_string()) <= 200);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  boost::json::value description;
  std::string error;
  if (!json::build_tree(text, description, error)) return 0;

  const ops::CatalogDescription d(description);
  check_operation(ops::compact::operation(d, d.operation_id().value_or("a.b"), "GET", "/a"));
  check_schema(description);
  if (const auto* o = d.value().if_object()) {
    for (const auto& member : *o) check_schema(member.value());
  }
  return 0;
}
