/*
 * Builds the one command table the program reads, and the lookups over it. The flag lists are
 * compile-time arrays. `add_builtin_commands` appends the built-in commands in `Builtin` order.
 * `build_command_table` then adds one command per registry shortcut whose operation resolves,
 * giving it `op run`'s flags filtered by whether the operation is a read. `command_table` builds
 * the table on first use and never changes it, so `find_command`, `CommandWords`, `first_words`
 * and `group_commands` can hand out pointers into it. Every lookup scans linearly and takes the
 * first exact match.
 */
#include "cli/command_table.h"

#include <algorithm>

#include <fmt/format.h>

#include "auth/profile.h"
#include "cli/mcp_install/mcp_clients.h"
#include "ops/registry.h"
#include "output/mode.h"

namespace quenlor::cli {

namespace {

// Spelled out with the default endpoint, since flag texts are constants.
#define QUENLOR_DEFAULT_ENDPOINT "https://app.quenlor.com"
// The help text of --host is joined from the macro as a string literal, so this assert ties that
// literal to the header's constant: if the two ever differ, the build fails instead of help naming
// the wrong default.
static_assert(default_service_endpoint == QUENLOR_DEFAULT_ENDPOINT);

// Help texts and placeholders assembled at compile time. They live at namespace scope with static
// storage, so the string_views that `view()` hands to the flag arrays below stay valid for the
// whole run.
constexpr auto output_help = mode::format_choices.with(" (only ids, one per line).");
// The placeholder of --store, made from the store kinds; the test expects it to read
// "<keyring|file|ephemeral>".
constexpr auto store_placeholder =
    text::ConstantText<>().with("<").with_words(StoreKind::words, "|", "|").with(">");
constexpr auto client_help = mcp_install::mcp_client_choices.with(".");

// The order here is the order `global_flags` returns and help shows. A `std::nullopt` placeholder
// marks a switch that takes no value.
constexpr std::array<FlagSpec, 12> globals{{
    {"json", "Print JSON on stdout; errors as one JSON object on stderr. The default for agents.", std::nullopt},
    {"output", output_help.view(), "<format>"},
    {"fields", "Keep only these fields of each record (dotted paths reach inside objects).", "<a,b.c>"},
    {"no-input", "Never prompt: missing input ends with exit 2, naming every missing field.", std::nullopt},
    {"interactive", "Allow prompts even when an agent is detected.", std::nullopt},
    {"host", "The Quenlor to use (default " QUENLOR_DEFAULT_ENDPOINT ", or QUENLOR_HOST).", "<origin>"},
    {"profile", "Which saved sign-in to use (default: `agent` for agents, else `default`).", "<name>"},
    {"yes", "Skip the local \"are you sure?\" only. Never an approval: Quenlor still decides (exit 7).",
     std::nullopt},
    {"progress", "With json, progress events go to stderr as NDJSON.", "<json>"},
    {"no-tui", "Never open the full-screen view.", std::nullopt},
    {"help", "Show help for the command (add --json for the machine-readable form).", std::nullopt},
    {"version", "Print the version.", std::nullopt},
}};

#undef QUENLOR_DEFAULT_ENDPOINT

// Shared by `op run` and `api`, so both show the same placeholder for --args.
constexpr std::string_view args_placeholder = "<json|->";

// Shortcut commands get these flags in this order, minus three of them (see `shortcut_flags`).
// Only --field is repeatable, so each occurrence adds one more name=value.
constexpr std::array<FlagSpec, 9> op_run{{
    {"field",
     "One input field, typed and checked by the API contract. Each field is also its own flag "
     "(--name value).",
     "<name=value>", true},
    {"args", "The whole input as a JSON object (`-` reads it from stdin). Fields and flags add to it.",
     args_placeholder},
    {"limit", "Page size, on lists that page.", "<n>"},
    {"cursor", "Continue a list from a page's nextCursor.", "<cursor>"},
    {"all", "Every page of a list, streamed (NDJSON with --json).", std::nullopt},
    {"idempotency-key", "Reuse to retry a write safely. Generated (and printed to stderr) when left out.",
     "<key>"},
    {"if-version", "Only change the record if it is still at this version (stale: exit 6).", "<v>"},
    {"dry-run",
     "Ask Quenlor whether this would run, need approval or be refused, without doing it (agent "
     "sign-ins).",
     std::nullopt},
    {"revision", "Pin the agent catalog revision; never replaced by a newer one (stale: exit 6).", "<n>"},
}};

// Flags of `auth login` only; the other auth commands take none.
constexpr std::array<FlagSpec, 8> auth_login{{
    {"agent",
     "Sign in an AI agent: its own grant for the governed MCP catalog, approvals and attribution "
     "apply.",
     std::nullopt},
    {"person", "Sign in yourself, for /api/v1 with your own role's permissions.", std::nullopt},
    {"device", "Show a code to type on another device (for a computer without a browser).", std::nullopt},
    {"paste", "Over SSH: open the address anywhere, then paste back the address the browser ends on.",
     std::nullopt},
    {"no-browser", "Print the sign-in address instead of opening the browser.", std::nullopt},
    {"store", "Where to keep the sign-in. keyring (default) is the system keychain.", store_placeholder.view()},
    {"scope", "Ask for less than everything you can do, e.g. \"clients.read documents.read\".", "<scope>"},
    {"with-token", "Read an access token from stdin instead of signing in (CI and tests).", std::nullopt},
}};

constexpr std::array<FlagSpec, 1> op_list{{
    {"agents", "Only operations agents may call.", std::nullopt},
}};

// Flags of the remaining built-ins. A built-in that is given no array gets an empty span, so it
// has no flags of its own.
constexpr std::array<FlagSpec, 2> op_search{{
    {"limit", "Most results (default 10).", "<n>"},
    {"live",
     "Search the live agent catalog (agent sign-ins), which knows operations newer than this "
     "version.",
     std::nullopt},
}};

constexpr std::array<FlagSpec, 2> api{{
    {"field", "A query parameter (GET, DELETE) or a body field (others); values are JSON when they parse.",
     "<name=value>", true},
    {"args", "The request body as JSON (`-` reads stdin).", args_placeholder},
}};

constexpr std::array<FlagSpec, 1> approvals_approve{{
    {"no-browser", "Print the confirmation address instead of opening the browser.", std::nullopt},
}};

constexpr std::array<FlagSpec, 3> approvals_wait{{
    {"timeout", "How long to wait (default 300).", "<seconds>"},
    {"operation", "The operation, when the request was started elsewhere.", "<operation_id>"},
    {"revision", "Its catalog revision, with --operation.", "<n>"},
}};

constexpr std::array<FlagSpec, 1> activity_list{{
    {"cursor", "Continue from a page's nextCursor.", "<cursor>"},
}};

constexpr std::array<FlagSpec, 2> mcp_install{{
    {"client", client_help.view(), "<app>"},
    {"print", "Show the command or config instead of applying it.", std::nullopt},
}};

// Shorthands for `ArgSpec{name, required, rest}`. A rest argument takes every remaining word, so
// it belongs last among a command's positionals.
ArgSpec required(std::string name) { return {std::move(name), true, false}; }
ArgSpec optional(std::string name) { return {std::move(name), false, false}; }
ArgSpec required_rest(std::string name) { return {std::move(name), true, true}; }
ArgSpec optional_rest(std::string name) { return {std::move(name), false, true}; }

// The calls must stay in `Builtin` order and number exactly `builtin_count`. The test checks that
// `table[i]` holds builtin `i`, and `build_command_table` reserves by that count.
void add_builtin_commands(CommandTable& table) {
  // The flag span points at one of the static arrays above; `CommandSpec` copies its records into
  // its own vector.
  auto add = [&table](Builtin builtin, std::string name, std::string summary, std::vector<ArgSpec> positionals,
                      std::span<const FlagSpec> flags = {}) {
    table.emplace_back(std::move(name), std::move(summary), std::move(positionals), flags,
                       CommandAction::of(builtin));
  };
  // An optional rest positional, so `help`, `help auth` and `help auth login` are all accepted.
  add(Builtin::help, "help",
      "Show help. `quenlor help --json` is the whole command tree, flags, exit codes and output "
      "contract.",
      {optional_rest("command")});
  add(Builtin::version, "version", "Print the version.", {});
  add(Builtin::auth_login, "auth login",
      "Sign in. People sign in in the browser; agents get their own governed grant (--agent).", {}, auth_login);
  add(Builtin::auth_status, "auth status",
      "Who is signed in on this profile, for which Quenlor, and where the sign-in is kept.", {});
  add(Builtin::auth_logout, "auth logout",
      "Sign out: ends the sign-in at Quenlor and removes it from this computer.", {});
  add(Builtin::op_list, "op list", "Every API operation this version knows, with risk and approval.", {}, op_list);
  add(Builtin::op_search, "op search",
      "Find operations by what you want to do: `quenlor op search \"invite a contact\"`.",
      {required_rest("words")}, op_search);
  add(Builtin::op_describe, "op describe",
      "An operation's fields, risk, approval, paging and idempotency. No network needed.",
      {required("operation_id")});
  add(Builtin::op_run, "op run",
      "Run any operation by id. Writes carry an idempotency key and may end in exit 7 (waiting "
      "for approval).",
      {required("operation_id")}, op_run);
  add(Builtin::api, "api", "Call any /api/v1 path with your sign-in: `quenlor api GET /clients --field q=kestro`.",
      {required("method"), required("path")}, api);
  add(Builtin::schema, "schema",
      "JSON Schema of an operation's input, or of the CLI's own results: error, pending_approval.",
      {optional("operation_id_or_type")});
  add(Builtin::approvals_list, "approvals list", "Requests from agents waiting for your approval.", {});
  add(Builtin::approvals_get, "approvals get", "One request, with the exact input the agent will run.",
      {required("approval_id")});
  add(Builtin::approvals_approve, "approvals approve",
      "Approve requests. Quenlor may ask you to confirm it's you in the browser first.",
      {required_rest("approval_id")}, approvals_approve);
  add(Builtin::approvals_decline, "approvals decline",
      "Decline requests. Nothing runs, and the agent has to ask again.", {required_rest("approval_id")});
  add(Builtin::approvals_wait, "approvals wait",
      "Wait for a person to decide on a request that ended in exit 7, then finish it: exit 0 when "
      "done, 5 if declined, 7 if still waiting at --timeout.",
      {required("approval_id")}, approvals_wait);
  add(Builtin::activity_list, "activity list",
      "What agents did in your firm, newest first (operations only, never their input).", {}, activity_list);
  add(Builtin::completions, "completions", "Print shell completion for bash, zsh, fish or powershell.",
      {required("shell")});
  // The only summary formatted at run time, since it lists the AI apps from `mcp_install`.
  add(Builtin::mcp_install, "mcp install",
      fmt::format("Add Quenlor to an AI app: {} (--print shows it without changing anything).",
                  mcp_install::mcp_client_choices.view()),
      {}, mcp_install);
}

// The six flags of a shortcut command: `field` and the others of `op run` in order, without the
// paging flags for an operation that is not a read, or without the write flags for a read.
std::vector<FlagSpec> shortcut_flags(bool read) {
  // These names must match `op_run`'s flag names exactly, since the filter compares them as
  // strings.
  constexpr std::array<std::string_view, 3> paging{"all", "cursor", "limit"};
  constexpr std::array<std::string_view, 3> writing{"dry-run", "if-version", "idempotency-key"};
  // A read drops the write flags, and every other class drops the paging ones. Of `op_run`'s 9
  // flags, 3 go either way, which leaves 6: field, args, the three kept flags and revision.
  const auto& left_out = read ? writing : paging;
  std::vector<FlagSpec> flags;
  for (const FlagSpec& flag : op_run) {
    if (std::ranges::find(left_out, flag.name) == left_out.end()) flags.push_back(flag);
  }
  return flags;
}

// The words of a name, split at each blank.
std::vector<std::string> name_words(std::string_view name) {
  // Example: "auth login" finds a blank at 4, keeps "auth", drops 5 characters and keeps "login"
  // when no blank remains. An empty name still gives one empty word, so `words.front()` always
  // exists. Two blanks in a row give an empty word.
  std::vector<std::string> words;
  while (true) {
    const std::size_t blank = name.find(' ');
    words.emplace_back(name.substr(0, blank));
    if (blank == std::string_view::npos) return words;
    name.remove_prefix(blank + 1);
  }
}

// Returns a pointer into `flags`, so it lives only as long as that storage: the static globals, or
// a command in the table.
const FlagSpec* find_flag(std::span<const FlagSpec> flags, std::string_view name) {
  for (const FlagSpec& f : flags) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

}  // namespace

// `words` is computed from the member `name`, not from `words_text`, which has already been moved
// from. This works only because `name` is declared before `words` in `CommandSpec`, since members
// are initialised in declaration order.
CommandSpec::CommandSpec(std::string words_text, std::string about, std::vector<ArgSpec> arguments,
                         std::span<const FlagSpec> own_flags, CommandAction what)
    : name(std::move(words_text)),
      words(name_words(name)),
      summary(std::move(about)),
      positionals(std::move(arguments)),
      flags(own_flags.begin(), own_flags.end()),
      action(std::move(what)) {}

// Looks only at the command's own flags; a global flag such as "host" gives null here.
const FlagSpec* CommandSpec::flag(std::string_view flag_name) const { return find_flag(flags, flag_name); }

std::span<const FlagSpec> global_flags() { return globals; }

const FlagSpec* global_flag(std::string_view name) { return find_flag(globals, name); }

// A fresh table for any registry; tests pass their own catalogs. Only `command_table` keeps one
// for the whole process.
CommandTable build_command_table(const ops::Registry& registry) {
  CommandTable table;
  // An upper bound: shortcuts whose operation is missing are skipped below, so the final size may
  // be smaller.
  table.reserve(builtin_count + registry.commands().size());
  add_builtin_commands(table);
  for (std::size_t i = 0; i < registry.commands().size(); ++i) {
    const ops::Command& shortcut = registry.commands()[i];
    const auto operation = registry.command_operation(i);
    // A shortcut bound to an operation the catalog lacks is left out without an error, as the test
    // with "a gone" shows.
    if (!operation) continue;
    std::vector<ArgSpec> positionals;
    // Each shortcut argument becomes a required single-word positional, in the catalog's order,
    // e.g. clientId then contactId for "contacts get".
    for (const std::string& arg : shortcut.args) positionals.push_back(required(arg));
    // The summary is the operation's own, word for word. The action keeps the shortcut's operation
    // id, which dispatch looks up again when the command runs.
    table.emplace_back(shortcut.path, std::string(operation->summary), std::move(positionals),
                       shortcut_flags(operation->read()), CommandAction::run_operation(shortcut.op));
  }
  return table;
}

const CommandTable& command_table() {
  // A function-local static: built once, on first use, safely even if threads race to it.
  static const CommandTable table = build_command_table(ops::Registry::builtin());
  // The table is never changed after this, so the pointers that lookups return stay valid until
  // the process exits.
  return table;
}

// Exact match on the whole name only: "auth" names no command, even though three commands begin
// with it.
const CommandSpec* find_command(std::string_view name) {
  for (const CommandSpec& command : command_table()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Example: add("auth") makes "auth" and returns null; add("login") then makes "auth login" and
// returns that command. Words after a match keep growing the text, so the next lookup will usually
// miss.
const CommandSpec* CommandWords::add(std::string_view word) {
  if (has_words_) text_ += ' ';
  text_ += word;
  has_words_ = true;
  return find_command(text_);
}

// Each command contributes the first of its words. The linear find keeps only the first sighting,
// so the groups come out in table order: "auth" appears once although three commands start with
// it.
std::vector<std::string_view> first_words(const CommandTable& table) {
  std::vector<std::string_view> words;
  for (const CommandSpec& command : table) {
    const std::string_view word = command.words.front();
    if (std::ranges::find(words, word) == words.end()) words.push_back(word);
  }
  return words;
}

// The pointers point into `table`. With the default process-wide table they stay valid, but a
// table passed in must outlive the result.
std::vector<const CommandSpec*> group_commands(std::string_view word, const CommandTable& table) {
  std::vector<const CommandSpec*> group;
  for (const CommandSpec& command : table) {
    if (command.words.front() == word) group.push_back(&command);
  }
  return group;
}

}  // namespace quenlor::cli
