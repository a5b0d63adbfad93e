#pragma once
// A generated list answer as the service gives it, {"data":[records...],"page":{...}}, of about
// `bytes` bytes: clients with strings that need escaping, numbers, booleans, arrays and a nested
// address.

#include <cstddef>
#include <string>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "json/writer.h"

namespace quenlor::bench {

inline std::string list_answer(std::size_t bytes) {
  boost::json::array data;
  std::size_t size = 0;
  for (int i = 0; size < bytes; ++i) {
    boost::json::object client;
    client["id"] = "8c6f1f0e-3c2b-4d5e-9f7a-" + std::to_string(100000000000 + i);
    client["name"] = "Client \"" + std::to_string(i) + "\" & Sons\tLtd \xC3\xA9";
    client["kind"] = i % 3 == 0 ? "business" : "individual";
    client["balance"] = i * 1.25 + 0.1;
    client["openTasks"] = i % 17;
    client["active"] = i % 5 != 0;
    client["tags"] = boost::json::array{"vip", "tax-2026", "monthly"};
    client["address"] = boost::json::object{{"street", "12 Long Road"}, {"city", "Springfield"},
                                            {"zip", "12345"}, {"country", nullptr}};
    client["notes"] = "Line one\nLine two with \\ backslash and unicode \xE2\x82\xAC";
    size += json::to_text(client).size() + 1;
    data.push_back(std::move(client));
  }
  boost::json::object answer{{"data", std::move(data)},
                             {"page", boost::json::object{{"nextCursor", "abc"}, {"limit", 100}}}};
  return json::to_text(answer);
}

}  // namespace quenlor::bench
