#pragma once
// Generated list answers as the service gives them, {"data":[records...],"page":{"nextCursor":...}}.
//
// list_answer(bytes) fills about `bytes` bytes with clients that are all alike: strings that need
// escaping, numbers, booleans, arrays and a nested address (the JSON reader's benchmark input).
//
// client_records(count, seed) draws clients that differ from one another from a seeded generator
// (the same seed gives the same records on every machine): names, cities and notes in several
// scripts, escaped line breaks, tabs, quotes and backslashes, nulls, nested objects and arrays of
// varying length. list_page wraps any run of records in the envelope.

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "json/writer.h"

namespace quenlor::bench {

// The answer holding `records`, whose page points to `next_cursor` (null when empty).
inline std::string list_page(std::span<const boost::json::value> records, std::string_view next_cursor) {
  std::string text = R"({"data":[)";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) text += ',';
    json::write(text, records[i]);
  }
  text += R"(],"page":{"nextCursor":)";
  if (next_cursor.empty()) {
    text += "null";
  } else {
    json::write_string(text, next_cursor);
  }
  text += "}}";
  return text;
}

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
    client["address"] = boost::json::object{
        {"street", "12 Long Road"}, {"city", "Springfield"}, {"zip", "12345"}, {"country", nullptr}};
    client["notes"] = "Line one\nLine two with \\ backslash and unicode \xE2\x82\xAC";
    size += json::to_text(client).size() + 1;
    data.push_back(std::move(client));
  }
  return list_page(data, "abc");
}

namespace generated {

constexpr std::array<std::string_view, 12> given_names{"Anna",
                                                       "J\xC3\xBCrgen",
                                                       "Zo\xC3\xAB",
                                                       "\xC5\x81ukasz",
                                                       "Bj\xC3\xB6rk",
                                                       "Mar\xC3\xAD"
                                                       "a",
                                                       "O'Neil",
                                                       "\xD0\x9E\xD0\xBB\xD1\x8C\xD0\xB3\xD0\xB0",
                                                       "\xE5\xA4\xAA\xE9\x83\x8E",
                                                       "Chlo\xC3\xA9",
                                                       "Sam",
                                                       "Nikos"};
constexpr std::array<std::string_view, 12> family_names{
    "M\xC3\xBCller",
    "Nowak",
    "Garc\xC3\xAD"
    "a",
    "Smith",
    "\xC3\x98stergaard",
    "Dubois",
    "\xCE\x9A\xCF\x89\xCE\xBD\xCF\x83\xCF\x84\xCE\xB1\xCE\xBD\xCF\x84\xCE\xAF\xCE\xBD\xCE\xBF\xCF\x85",
    "\xE5\xB1\xB1\xE7\x94\xB0",
    "Kestro",
    "Harbor",
    "Van der Berg",
    "\xC5\xA0imkus"};
constexpr std::array<std::string_view, 6> company_forms{
    "GmbH", "Ltd", "& Co. KG", "S.A.", "LLP", "\xE6\xA0\xAA\xE5\xBC\x8F\xE4\xBC\x9A\xE7\xA4\xBE"};
constexpr std::array<std::string_view, 6> tag_names{"vip",     "tax-2026", "monthly",
                                                    "payroll", "audit",    "\xC3\xA9quipe"};
constexpr std::array<std::string_view, 8> cities{"Z\xC3\xBCrich",    "Krak\xC3\xB3w",
                                                 "S\xC3\xA3o Paulo", "\xE6\x9D\xB1\xE4\xBA\xAC",
                                                 "Springfield",      "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1",
                                                 "Reykjav\xC3\xADk", "Leeds"};
constexpr std::array<std::string_view, 5> notes{"Call after 5pm.\nAsk for \"Anna\".",
                                                "Year end 31/03\r\nVAT\tquarterly", "See C:\\Clients\\shared",
                                                "\xE2\x82\xAC"
                                                "1,200 \"fixed\" retainer \xF0\x9F\x93\x85",
                                                "Line one\nLine two"};

inline std::string_view pick(std::mt19937_64& random, std::span<const std::string_view> from) {
  return from[random() % from.size()];
}

inline std::string uuid(std::mt19937_64& random) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string id = "xxxxxxxx-xxxx-4xxx-8xxx-xxxxxxxxxxxx";
  for (char& c : id) {
    if (c == 'x') c = hex[random() % 16];
  }
  return id;
}

inline boost::json::object client(std::mt19937_64& random, std::size_t number) {
  const bool business = random() % 3 == 0;
  std::string name(pick(random, family_names));
  if (business) {
    if (random() % 4 == 0) name += " \"Nord\"";
    name.append(" ").append(pick(random, company_forms));
  } else {
    name = std::string(pick(random, given_names)).append(" ").append(name);
  }

  boost::json::object record;
  record["id"] = uuid(random);
  record["name"] = name;
  record["kind"] = business ? "business" : "individual";
  if (random() % 2 == 0) {
    record["email"] = nullptr;
  } else {
    record["email"] = "client" + std::to_string(number) + "@example.com";
  }
  // Whole cents, so the amount is written with at most two decimals.
  record["balance"] = static_cast<double>(static_cast<std::int64_t>(random() % 2'000'000) - 500'000) / 100.0;
  record["openTasks"] = random() % 20;
  boost::json::array tags;
  for (auto n = random() % 3; n > 0; --n) tags.emplace_back(pick(random, tag_names));
  record["tags"] = std::move(tags);
  record["address"] = boost::json::object{{"city", pick(random, cities)},
                                          {"country", random() % 2 == 0 ? boost::json::value(nullptr) : "DE"}};
  if (random() % 3 == 0) {
    record["notes"] = pick(random, notes);
  } else {
    record["notes"] = nullptr;
  }
  return record;
}

}  // namespace generated

// `count` clients, the same for the same `seed`.
inline boost::json::array client_records(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  boost::json::array records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) records.emplace_back(generated::client(random, i));
  return records;
}

}  // namespace quenlor::bench
