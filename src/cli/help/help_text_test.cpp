/*
 * Compares whole help texts against expected strings. The top-level, group and usage cases use the
 * built-in command table, and a hand-built table covers edge rows. Parsed fixture operations check
 * the operation block, with its padding, sanitizing and trimming rules.
 */
#include "cli/help/help_text.h"

#include <string>

#include <gtest/gtest.h>

#include "operation_fixture.h"

namespace quenlor::cli::help {
namespace {

// Looks up a command of the built-in table by its full name.
const CommandSpec& command(std::string_view name) {
  const CommandSpec* found = find_command(name);
  EXPECT_NE(found, nullptr) << name;
  return *found;
}

TEST(HelpText, TopLevelHelpListsTheGroupsOfTheTable) {
  // Pins the group order, the firm words in table order and the catalog's operation count, so a
  // change to the table or catalog changes this text.
  EXPECT_EQ(top_level_text(),
            "Quenlor from the terminal: clients, work, requests, billing and agent approvals for "
            "accounting firms. Every command runs the same operations as the Quenlor app, API and "
            "MCP, under the same permissions and approvals.\n"
            "\n"
            "Usage: quenlor <command> [args] [--flags]\n"
            "\n"
            "Your firm:\n"
            "  clients      list, get, create, update\n"
            "  contacts     get, add, invite\n"
            "  tasks        list, get, create, update\n"
            "  requests     list, create\n"
            "  messages     list, get, send\n"
            "  invoices     list, get, send\n"
            "  engagements  list, get\n"
            "  staff        list\n"
            "\n"
            "Any operation:\n"
            "  op           list, search, describe, run\n"
            "  api          Call any /api/v1 path with your sign-in: `quenlor api GET /clients "
            "--field q=kestro`.\n"
            "  schema       JSON Schema of an operation's input, or of the CLI's own results: "
            "error, pending_approval.\n"
            "\n"
            "This terminal:\n"
            "  auth         login, status, logout\n"
            "  approvals    list, get, approve, decline, wait\n"
            "  activity     list\n"
            "  help         Show help. `quenlor help --json` is the whole command tree, flags, "
            "exit codes and output contract.\n"
            "  version      Print the version.\n"
            "  completions  Print shell completion for bash, zsh, fish or powershell.\n"
            "  mcp          install\n"
            "\n"
            "Every one of Quenlor's 891 operations runs with `quenlor op run <operationId>`; find "
            "them with `quenlor op search`.\n"
            "Agents: `quenlor help --json` is the whole contract. Exit 7 means a person must "
            "approve in Quenlor.\n");
}

TEST(HelpText, RowsOfWordsOutsideTheFixedGroupsAndLongWords) {
  // A table of its own: a first word of twelve characters or more is written whole; a word that
  // names a command and starts longer ones shows only the rest words; a group is titled even
  // when empty.
  CommandTable table;
  // The flag array is only ever passed as zero-length spans, so none of these commands has flags.
  const FlagSpec none[] = {{"x", "X.", std::nullopt}};
  table.emplace_back("verylongword12", "Long.", std::vector<ArgSpec>{}, std::span(none, 0),
                     CommandAction::of(Builtin::version));
  // "op" has its own summary, but its row must show "list" because a longer name starts with it.
  table.emplace_back("op", "Op itself.", std::vector<ArgSpec>{}, std::span(none, 0),
                     CommandAction::of(Builtin::help));
  table.emplace_back("op list", "List.", std::vector<ArgSpec>{}, std::span(none, 0),
                     CommandAction::of(Builtin::op_list));
  const std::string text = top_level_text(table);
  // Top-level rows are not trimmed: api and schema keep their padding and separating space even
  // with empty descriptions.
  EXPECT_NE(text.find("\nYour firm:\n  verylongword12 Long.\n\nAny operation:\n  op           "
                      "list\n  api          \n  schema       \n"),
            std::string::npos)
      << text;
}

TEST(HelpText, GroupHelp) {
  // Full names are padded to 22 columns and each summary follows after a space.
  EXPECT_EQ(group_text("auth"),
            "quenlor auth\n"
            "\n"
            "  auth login             Sign in. People sign in in the browser; agents get their "
            "own governed grant (--agent).\n"
            "  auth status            Who is signed in on this profile, for which Quenlor, and "
            "where the sign-in is kept.\n"
            "  auth logout            Sign out: ends the sign-in at Quenlor and removes it from "
            "this computer.\n"
            "\n"
            "More: quenlor auth <command> --help\n");
}

TEST(HelpText, UsageLines) {
  struct Case {
    const char* command;
    const char* usage;
  };
  // Covers a rest positional with "…", optional brackets, the field placeholder for op run and a
  // shortcut command, and the absence of "[flags]" for a command without flags.
  const Case cases[] = {
      {"help", "quenlor help [command\u2026]"},
      {"version", "quenlor version"},
      {"auth login", "quenlor auth login [flags]"},
      {"op search", "quenlor op search <words\u2026> [flags]"},
      {"op run", "quenlor op run <operation_id> [--<field> <value>\u2026] [flags]"},
      {"api", "quenlor api <method> <path> [flags]"},
      {"schema", "quenlor schema [operation_id_or_type]"},
      {"contacts get", "quenlor contacts get <clientId> <contactId> [--<field> <value>\u2026] [flags]"},
  };
  for (const auto& c : cases) EXPECT_EQ(usage(command(c.command)), c.usage) << c.command;
}

TEST(HelpText, CommandHelpOfABuiltInCommand) {
  // mcp install runs no operation, so there is no operation block; its flag labels are padded to
  // 28 columns.
  EXPECT_EQ(command_text(command("mcp install")),
            "Add Quenlor to an AI app: claude-code, codex, cursor or vscode (--print shows it "
            "without changing anything).\n"
            "\n"
            "Usage: quenlor mcp install [flags]\n"
            "\n"
            "Flags:\n"
            "  --client <app>               claude-code, codex, cursor or vscode.\n"
            "  --print                      Show the command or config instead of applying it.\n"
            "\n"
            "Every command also takes --json, --output, --fields, --no-input, --host, --profile "
            "and --yes (see `quenlor help`).\n");
  const std::string version = command_text(command("version"));
  EXPECT_EQ(version.find("Flags:"), std::string::npos);
  EXPECT_TRUE(version.ends_with("(see `quenlor help`).\n"));
  // The count runs from the reminder's leading newline to the end, so nothing may follow the
  // reminder.
  EXPECT_EQ(version.size() - version.find("\n\nEvery command also takes") - 1, 116u);
}

TEST(HelpText, CommandHelpOfAnOperation) {
  // The description mixes a newline, a line separator, escape codes and trailing blanks to
  // exercise sanitizing and trimming; the long name overflows the 22-column label.
  const auto operation = test::fixture(R"({
    "id": "notes.addNote", "summary": "Add a note", "about": "Adds a note.",
    "method": "POST", "path": "/notes", "class": "write", "page": "none",
    "params": [
      {"n": "clientId", "in": "body", "t": "string", "req": true, "fmt": "uuid"},
      {"n": "kind", "in": "body", "t": "string", "req": true, "enum": ["plain", "call"],
       "def": "plain", "d": "What kind\nof note;\u2028\u001b[31mred\u001b[0m  \t"},
      {"n": "averyveryverylongname", "in": "body", "t": "integer"}
    ],
    "agent": {"tool": "t", "rev": 1, "risk": "sensitive", "approval": "confirm",
              "idem": "optional_replay", "exec": "inline", "out": "inline",
              "minApproval": "fresh_sign_in"}
  })");
  const FlagSpec flags[] = {{"field", "One field.", "<name=value>", true}};
  // The expected usage shows this positional as a required single argument, <clientId>.
  const CommandSpec notes_add("notes add", "Add a note", {{"clientId", true, false}}, flags,
                              CommandAction::run_operation("notes.addNote"));
  // The operation is passed in directly, so the catalog is not consulted for notes.addNote.
  EXPECT_EQ(command_text(notes_add, operation.get()),
            "Add a note\n"
            "\n"
            "Usage: quenlor notes add <clientId> [--<field> <value>\u2026] [flags]\n"
            "\n"
            "Operation: notes.addNote (sensitive, approval for agents: fresh_sign_in)\n"
            "Adds a note.\n"
            "\n"
            "Fields:\n"
            "  --clientId <string>    required.\n"
            "  --kind <string>        One of plain, call. What kind of note; red\n"
            "  --averyveryverylongname <integer>\n"
            "\n"
            "Flags:\n"
            "  --field <name=value>         One field.\n"
            "\n"
            "Every command also takes --json, --output, --fields, --no-input, --host, --profile "
            "and --yes (see `quenlor help`).\n");
}

TEST(HelpText, AShortcutCommandShowsItsOperationFromTheCatalog) {
  // Relies on the built-in table: "clients get" runs clients.getClient, which the catalog has.
  const std::string text = command_text(command("clients get"));
  EXPECT_NE(text.find("\nOperation: clients.getClient ("), std::string::npos) << text;
  EXPECT_NE(text.find("\nFields:\n  --clientId <string>"), std::string::npos) << text;
  // An operation the catalog lacks gets no operation block.
  const CommandSpec orphan("ghost run", "Gone.", {}, {}, CommandAction::run_operation("ghost.nothing"));
  // The lookup misses, so the help has no operation block at all.
  EXPECT_EQ(command_text(orphan).find("Operation:"), std::string::npos);
}

}  // namespace
}  // namespace quenlor::cli::help
