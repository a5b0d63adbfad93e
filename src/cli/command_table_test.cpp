// The command table over the built-in catalog and over a small catalog of our own.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_table.h"
#include "ops/registry.h"

namespace quenlor::cli {
namespace {

// The names of a flag list, so a whole list can be compared to the expected one in a single check.
std::vector<std::string> names(std::span<const FlagSpec> flags) {
  std::vector<std::string> out;
  for (const FlagSpec& f : flags) out.emplace_back(f.name);
  return out;
}

TEST(CommandTable, BuiltInCommandsThenTheCatalogsShortcutsInOrder) {
  const CommandTable& table = command_table();
  const ops::Registry& registry = ops::Registry::builtin();
  ASSERT_EQ(table.size(), builtin_count + registry.commands().size());
  // 19 built-ins plus 22 catalog shortcuts. With the check above, this also says that every
  // shortcut of the built-in catalog resolved to an operation.
  ASSERT_EQ(table.size(), 41u);
  const std::vector<std::string> builtins{"help",
                                          "version",
                                          "auth login",
                                          "auth status",
                                          "auth logout",
                                          "op list",
                                          "op search",
                                          "op describe",
                                          "op run",
                                          "api",
                                          "schema",
                                          "approvals list",
                                          "approvals get",
                                          "approvals approve",
                                          "approvals decline",
                                          "approvals wait",
                                          "activity list",
                                          "completions",
                                          "mcp install"};
  for (std::size_t i = 0; i < builtins.size(); ++i) {
    EXPECT_EQ(table[i].name, builtins[i]);
    // Holds only while `add_builtin_commands` adds the commands in the same order as the `Builtin`
    // enum.
    EXPECT_EQ(table[i].action.builtin(), static_cast<Builtin>(i));
  }
  for (std::size_t i = 0; i < registry.commands().size(); ++i) {
    const CommandSpec& command = table[builtin_count + i];
    const ops::Command& shortcut = registry.commands()[i];
    EXPECT_EQ(command.name, shortcut.path);
    ASSERT_NE(command.action.operation_id(), nullptr);
    EXPECT_EQ(*command.action.operation_id(), shortcut.op);
    EXPECT_EQ(command.summary, registry.get(shortcut.op)->summary) << "word for word";
    // The 9 flags of op run minus the 3 that `shortcut_flags` leaves out for the operation's
    // class.
    EXPECT_EQ(command.flags.size(), 6u) << command.name;
  }
  // Same address on a second call shows the function-local static was built only once.
  EXPECT_EQ(&command_table(), &table) << "built once";
}

TEST(CommandTable, ShortcutFlagsFollowTheOperationsClass) {
  const CommandSpec* list = find_command("clients list");
  ASSERT_NE(list, nullptr);
  // A read keeps the paging flags and loses idempotency-key, if-version and dry-run; the create
  // shortcut below gets the reverse.
  EXPECT_EQ(names(list->flags), (std::vector<std::string>{"field", "args", "limit", "cursor", "all", "revision"}));
  const CommandSpec* create = find_command("clients create");
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(names(create->flags),
            (std::vector<std::string>{"field", "args", "idempotency-key", "if-version", "dry-run", "revision"}));
  EXPECT_TRUE(create->flag("field")->repeatable);

  const CommandSpec* contacts = find_command("contacts get");
  ASSERT_NE(contacts, nullptr);
  // Shortcut arguments become required, non-rest positionals in catalog order.
  EXPECT_EQ(contacts->positionals, (std::vector<ArgSpec>{{"clientId", true, false}, {"contactId", true, false}}));
}

TEST(CommandTable, BuiltInFlagsAndPositionals) {
  EXPECT_EQ(names(global_flags()),
            (std::vector<std::string>{"json", "output", "fields", "no-input", "interactive", "host", "profile",
                                      "yes", "progress", "no-tui", "help", "version"}));
  // Checks the text that the macro joined into the help of --host.
  EXPECT_EQ(global_flag("host")->help, "The Quenlor to use (default https://app.quenlor.com, or QUENLOR_HOST).");
  EXPECT_EQ(global_flag("progress")->value, "<json>");
  EXPECT_FALSE(global_flag("yes")->takes_value());
  // "field" is a flag of op run and of shortcuts, never a global one.
  EXPECT_EQ(global_flag("field"), nullptr);

  EXPECT_EQ(names(find_command("auth login")->flags),
            (std::vector<std::string>{"agent", "person", "device", "paste", "no-browser", "store", "scope",
                                      "with-token"}));
  // The placeholder assembled from the store kinds at compile time.
  EXPECT_EQ(find_command("auth login")->flag("store")->value, "<keyring|file|ephemeral>");
  EXPECT_EQ(find_command("api")->flag("args")->value, "<json|->");
  EXPECT_EQ(find_command("op run")->flag("args")->value, "<json|->");
  EXPECT_TRUE(find_command("approvals decline")->flags.empty());
  EXPECT_EQ(find_command("api")->positionals,
            (std::vector<ArgSpec>{{"method", true, false}, {"path", true, false}}));
  EXPECT_EQ(find_command("help")->positionals, (std::vector<ArgSpec>{{"command", false, true}}));
  EXPECT_EQ(find_command("op search")->summary,
            "Find operations by what you want to do: `quenlor op search \"invite a contact\"`.");
  // A first word alone is no command, even though three commands start with it.
  EXPECT_EQ(find_command("auth"), nullptr);
}

TEST(CommandTable, ShortcutOfAMissingOperationIsLeftOut) {
  // A catalog with three shortcuts, one bound to "a.gone", an operation it does not define.
  const auto registry = ops::Registry::load(
      R"({"catalogRevision":"r","apiVersion":"v","ids":["a.list","a.make"],"ops":[)"
      R"({"id":"a.list","summary":"List them","method":"GET","path":"/a","class":"read","page":"none","params":[]},)"
      R"({"id":"a.make","summary":"Make one","method":"POST","path":"/a","class":"run","page":"none","params":[]}],)"
      R"("commands":[{"path":"a gone","op":"a.gone"},{"path":"a list","op":"a.list"},)"
      R"({"path":"a make","op":"a.make","args":["x"]}]})",
      "");
  const CommandTable table = build_command_table(*registry);
  // Only "a list" and "a make" remain after the 19 built-ins; "a gone" was dropped.
  ASSERT_EQ(table.size(), builtin_count + 2);
  EXPECT_EQ(table[builtin_count].name, "a list");
  EXPECT_EQ(table[builtin_count].summary, "List them");
  EXPECT_EQ(table[builtin_count + 1].name, "a make");
  // A shortcut's `args` list, here "x", adds positionals; it has no effect on the flags.
  EXPECT_EQ(names(table[builtin_count + 1].flags),
            (std::vector<std::string>{"field", "args", "idempotency-key", "if-version", "dry-run", "revision"}))
      << "a run operation is not a read";

  // "a" comes last because the shortcuts follow the built-ins, and it appears once for two
  // commands.
  EXPECT_EQ(first_words(table),
            (std::vector<std::string_view>{"help", "version", "auth", "op", "api", "schema", "approvals",
                                           "activity", "completions", "mcp", "a"}));
  const auto group = group_commands("auth", table);
  ASSERT_EQ(group.size(), 3u);
  EXPECT_EQ(group[2]->name, "auth logout");
  // Matches whole first words only, so the prefix "au" finds nothing.
  EXPECT_TRUE(group_commands("au", table).empty());
  EXPECT_EQ(group_commands("version", table).size(), 1u);
}

}  // namespace
}  // namespace quenlor::cli
