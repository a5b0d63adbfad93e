/*
 * Checks the help contract's member order and its pinned texts, counts and exit codes. Also checks
 * `command_json` for built-in, people-only, shortcut and unknown-operation commands, `group_json`
 * for the auth group, and the escapes and layout of `json_line`. Expected JSON is compared as
 * exact compact text, so member order and wording are both pinned.
 */
#include "cli/help/contract.h"

#include <string>

#include <gtest/gtest.h>

#include "json/writer.h"
#include "ops/registry.h"

namespace quenlor::cli::help {
namespace {

// Compact text from `json::to_text` makes the expected strings exact comparisons that include
// member order.
std::string compact(const boost::json::value& value) { return json::to_text(value); }

// Finds a command by its full name and reports the name when it is missing.
const CommandSpec& command(std::string_view name) {
  const CommandSpec* found = find_command(name);
  EXPECT_NE(found, nullptr) << name;
  return *found;
}

// A boost::json::object keeps insertion order, so the walk sees the members in the order
// `help_contract` added them.
TEST(HelpContract, MembersInOrder) {
  const auto contract = help_contract();
  std::vector<std::string> keys;
  for (const auto& member : contract) keys.emplace_back(member.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"name", "version", "description", "usage", "agent_guide", "global_flags",
                                      "commands", "catalog", "exit_codes", "output", "environment"}));
  EXPECT_EQ(contract.at("name"), "quenlor");
  EXPECT_EQ(contract.at("version"), "0.1.0");
  EXPECT_EQ(contract.at("usage"), "quenlor <command> [args] [--flags]");
  EXPECT_EQ(contract.at("agent_guide").as_array().size(), 6u);
  EXPECT_EQ(contract.at("commands").as_array().size(), command_table().size());
}

TEST(HelpContract, GlobalFlags) {
  const auto flags = help_contract().at("global_flags").as_array();
  // The tests expect twelve global flags: the first two are pinned in full, the last is
  // "--version", and none is repeatable.
  ASSERT_EQ(flags.size(), 12u);
  EXPECT_EQ(
      compact(flags.front()),
      R"j({"name":"--json","description":"Print JSON on stdout; errors as one JSON object on stderr. The default for agents."})j");
  EXPECT_EQ(
      compact(flags[1]),
      R"j({"name":"--output","description":"table, json, ndjson, csv or id (only ids, one per line).","value":"<format>"})j");
  EXPECT_EQ(flags.back().at("name"), "--version");
  for (const auto& flag : flags) EXPECT_FALSE(flag.as_object().contains("repeatable"));
}

TEST(HelpContract, ExitCodesCatalogOutputAndEnvironment) {
  const auto contract = help_contract();
  const auto& codes = contract.at("exit_codes").as_array();
  // Indices 0, 7 and 10 pin ok, pending_approval and cancelled with its code 130.
  ASSERT_EQ(codes.size(), 11u);
  EXPECT_EQ(compact(codes[0]), R"j({"code":0,"name":"ok","meaning":"Success (including an empty list)"})j");
  EXPECT_EQ(compact(codes[7]),
            "{\"code\":7,\"name\":\"pending_approval\",\"meaning\":\"**Accepted, pending "
            "approval** \u2014 the write became a proposal; JSON carries `approval_id`\"}");
  EXPECT_EQ(compact(codes[10]), R"j({"code":130,"name":"cancelled","meaning":"Cancelled by the user (SIGINT)"})j");

  const auto& registry = ops::Registry::builtin();
  const auto& catalog = contract.at("catalog");
  EXPECT_EQ(catalog.at("operations"), 891);
  EXPECT_EQ(catalog.at("catalogRevision"), registry.catalog_revision().c_str());
  EXPECT_EQ(catalog.at("apiVersion"), registry.api_version().c_str());
  EXPECT_EQ(catalog.at("describe"), "quenlor op describe <operationId> --json");

  const auto& output = contract.at("output").as_object();
  // The two sample shapes are pinned by length only, so any change to their text must update these
  // counts.
  EXPECT_EQ(output.at("error").as_string().size(), 124u);
  EXPECT_EQ(output.at("pending_approval").as_string().size(), 149u);
  EXPECT_EQ(output.at("schemas"), "quenlor schema error|pending_approval|<operationId>");

  const auto& env = contract.at("environment").as_object();
  ASSERT_EQ(env.size(), 10u);
  EXPECT_EQ(env.begin()->key(), "QUENLOR_HOST");
  EXPECT_EQ(env.at("QUENLOR_TOKEN"), "A service token for CI; read from the environment, never saved.");
  EXPECT_EQ((env.end() - 1)->key(), "NO_COLOR");
}

TEST(CommandHelpJson, BuiltInCommands) {
  // "auth status" names no operation, so even the detailed form stops after flags.
  EXPECT_EQ(
      compact(command_json(command("auth status"), true)),
      R"j({"name":"auth status","summary":"Who is signed in on this profile, for which Quenlor, and where the sign-in is kept.",)j"
      R"j("usage":"quenlor auth status","args":[],"flags":[]})j");
  EXPECT_EQ(compact(command_json(command("approvals get"), true)),
            R"j({"name":"approvals get","summary":"One request, with the exact input the agent will run.",)j"
            R"j("usage":"quenlor approvals get <approval_id>",)j"
            R"j("args":[{"name":"approval_id","required":true,"rest":false}],"flags":[],"people_only":true})j");
  for (const char* name : {"approvals list", "approvals approve", "approvals decline", "activity list"}) {
    EXPECT_EQ(command_json(command(name), false).at("people_only"), true) << name;
  }
  for (const char* name : {"auth login", "approvals wait", "op run", "clients list"}) {
    EXPECT_FALSE(command_json(command(name), false).contains("people_only")) << name;
  }
  const auto op_run = command_json(command("op run"), true);
  EXPECT_EQ(
      compact(op_run.at("flags").as_array().front()),
      R"j({"name":"--field","description":"One input field, typed and checked by the API contract. Each field is also its own flag (--name value).","value":"<name=value>","repeatable":true})j");
}

TEST(CommandHelpJson, ShortcutCommandsCarryTheirOperation) {
  const auto& clients_get = command("clients get");
  const auto brief = command_json(clients_get, false);
  std::vector<std::string> keys;
  for (const auto& member : brief) keys.emplace_back(member.key());
  const auto operation = ops::Registry::builtin().get("clients.getClient");
  ASSERT_TRUE(operation);
  // The full key list applies only when the operation is open to agents, since risk and approval
  // depend on that.
  if (operation->agent) {
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "summary", "usage", "args", "flags", "operationId", "class",
                                              "risk", "approval"}));
  }
  EXPECT_EQ(brief.at("operationId"), "clients.getClient");
  EXPECT_EQ(brief.at("class"), "read");
  const auto detailed = command_json(clients_get, true);
  ASSERT_TRUE(detailed.contains("fields"));
  EXPECT_EQ(detailed.at("fields").as_array().size(), operation->params.size());

  // An operation id that the registry lacks gives only the five base members, even in the detailed
  // form.
  const CommandSpec orphan("ghost run", "Gone.", {}, {}, CommandAction::run_operation("ghost.nothing"));
  EXPECT_EQ(command_json(orphan, true).size(), 5u);
}

TEST(CommandHelpJson, GroupObject) {
  const auto group = group_json("auth");
  EXPECT_EQ(group.at("name"), "auth");
  const auto& commands = group.at("commands").as_array();
  // The auth group is expected to hold three commands, in command-table order.
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].at("name"), "auth login");
  EXPECT_EQ(commands[1].at("name"), "auth status");
  EXPECT_EQ(commands[2].at("name"), "auth logout");
}

// Checks that U+2028 and U+0085 are escaped in both forms. The pretty form is expected to indent
// by two spaces and put each array element on its own line.
TEST(JsonLine, CompactOrPrettyWithExtraEscapesAndOneNewline) {
  boost::json::object value;
  value.emplace("a", "x\u2028y\u0085");
  value.emplace("b", boost::json::array{1});
  EXPECT_EQ(json_line(value, false), "{\"a\":\"x\\u2028y\\u0085\",\"b\":[1]}\n");
  EXPECT_EQ(json_line(value, true), "{\n  \"a\": \"x\\u2028y\\u0085\",\n  \"b\": [\n    1\n  ]\n}\n");
}

}  // namespace
}  // namespace quenlor::cli::help
