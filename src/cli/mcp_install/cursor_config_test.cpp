/*
 * Tests that building Cursor's file touches nothing but the quenlor entry. It checks key order and
 * the exact pretty text, the two refusals, and where the file lives under a home folder.
 */
#include "cli/mcp_install/cursor_config.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace quenlor::cli::mcp_install {
namespace {

constexpr std::string_view url = "https://q.example/api/mcp";

// Each case compares the full printed file, so the expected text pins the two-blank indentation,
// the key order and the final line break.
TEST(CursorConfig, AddsOrReplacesOnlyTheQuenlorEntry) {
  struct Case {
    const char* name;
    std::optional<std::string> existing;
    const char* expected;
  };
  // The third case puts keys before and after mcpServers and two other servers, so any reordering
  // would change the text. The fourth case shows the old entry's extra "x" being dropped.
  const Case cases[] = {
      {"no file", std::nullopt,
       "{\n  \"mcpServers\": {\n    \"quenlor\": {\n      \"url\": \"https://q.example/api/mcp\"\n"
       "    }\n  }\n}\n"},
      {"empty object", std::string("{}"),
       "{\n  \"mcpServers\": {\n    \"quenlor\": {\n      \"url\": \"https://q.example/api/mcp\"\n"
       "    }\n  }\n}\n"},
      {"other servers and keys keep their order",
       std::string(R"({"z": 1, "mcpServers": {"b": {"command": "x"}, "a": {}}, "y": [true]})"),
       "{\n  \"z\": 1,\n  \"mcpServers\": {\n    \"b\": {\n      \"command\": \"x\"\n    },\n"
       "    \"a\": {},\n    \"quenlor\": {\n      \"url\": \"https://q.example/api/mcp\"\n    }\n"
       "  },\n  \"y\": [\n    true\n  ]\n}\n"},
      {"an old entry is replaced in its place",
       std::string(R"({"mcpServers": {"quenlor": {"url": "old", "x": 1}, "other": {}}})"),
       "{\n  \"mcpServers\": {\n    \"quenlor\": {\n      \"url\": \"https://q.example/api/mcp\"\n"
       "    },\n    \"other\": {}\n  }\n}\n"},
  };
  for (const auto& c : cases) {
    const auto config = cursor_config_with(c.existing, url);
    ASSERT_TRUE(config) << c.name;
    EXPECT_EQ(cursor_config_text(*config), c.expected) << c.name;
  }
}

// The top-level failures come from text that does not parse or from non-object values. The servers
// failure needs an object whose mcpServers is an array or null.
TEST(CursorConfig, RefusesWhatIsNotAnObject) {
  struct Case {
    const char* text;
    CursorConfigProblem problem;
  };
  const Case cases[] = {
      {"", CursorConfigProblem::not_an_object},
      {"[]", CursorConfigProblem::not_an_object},
      {"{\"a\": }", CursorConfigProblem::not_an_object},
      {"null", CursorConfigProblem::not_an_object},
      {R"({"mcpServers": []})", CursorConfigProblem::servers_not_an_object},
      {R"({"mcpServers": null})", CursorConfigProblem::servers_not_an_object},
  };
  for (const auto& c : cases) {
    const auto config = cursor_config_with(std::string(c.text), url);
    ASSERT_FALSE(config) << c.text;
    EXPECT_EQ(config.error(), c.problem) << c.text;
  }
}

// The path is only joined onto the home text; nothing on disk is read.
TEST(CursorConfig, PathUnderTheHomeFolder) {
  EXPECT_EQ(cursor_config_path("/home/ann"), "/home/ann/.cursor/mcp.json");
}

}  // namespace
}  // namespace quenlor::cli::mcp_install
