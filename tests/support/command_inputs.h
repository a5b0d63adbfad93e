#pragma once
// What tests hand a command: environments from a table, words from a line, JSON from text.

#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>
#include <gtest/gtest.h>

#include "cli/environment.h"
#include "json/parse.h"

namespace quenlor::test {

using Vars = std::map<std::string, std::string, std::less<>>;

// An environment holding exactly these variables.
inline cli::Env env_of(Vars vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// The blank-separated words of a line.
inline std::vector<std::string> split(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A JSON value; the test fails when the text does not parse.
inline boost::json::value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : boost::json::value();
}

}  // namespace quenlor::test
