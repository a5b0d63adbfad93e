/*
 * Builds the machine-readable help as Boost.JSON values. `help_contract` assembles, in a fixed
 * member order, the program's identity, the agent guide, the global flags, a brief entry for each
 * command, a catalog summary from the built-in registry, the exit codes, the output contract and
 * the environment. `command_json` describes one command; when the registry knows the operation the
 * command names, it adds that operation's id and class, and for agent-enabled operations its risk
 * and approval. `group_json` collects the brief entries of one group, and `json_line` turns any of
 * these documents into printed text.
 */
#include "cli/help/contract.h"

#include <optional>
#include <string_view>
#include <utility>

#include "auth/profile.h"
#include "base/version.h"
#include "cli/dispatch.h"
#include "cli/help/describe.h"
#include "cli/help/help_text.h"
#include "failures/failure.h"
#include "ops/registry.h"
#include "output/mode.h"
#include "output/text.h"

namespace quenlor::cli::help {
namespace {

// Emitted in this order as the contract's agent_guide array; the tests expect six entries.
const char* const agent_guide[] = {
    "Sign-in is done once, by a person: `quenlor auth login --agent` gives this agent its own "
    "governed access. Commands then print JSON and never prompt when an agent is detected (or "
    "with --json --no-input).",
    "Find an operation: `quenlor op search \"<what you want to do>\" --json`, then `quenlor op "
    "describe <operationId> --json` for its fields. Everyday ones also have commands (`quenlor "
    "clients list`).",
    "Run it: `quenlor op run <operationId> --<field> <value> ... --json`, or `--args '{...}'`. "
    "Missing fields end with exit 2 naming all of them. Writes that reach clients or money also "
    "need --yes (it skips only the local question).",
    "Exit 7 means a person must approve the write in Quenlor: show them approve_url, then run "
    "`quenlor approvals wait <approval_id> --json`, which finishes exactly what they approved "
    "(exit 0), or exits 5 if they decline. Never try to approve it yourself: an agent can't.",
    "Retry a write safely with the same --idempotency-key (printed to stderr when generated). "
    "Exit 6 means the record changed: read it again first.",
    "Keep output small with --fields id,name. Lists page with --limit and --cursor; --all "
    "streams every page as NDJSON.",
};

struct ExitCode {
  ExitKind kind;
  const char* meaning;
};

// This order is the order of the exit_codes array. The number and the name come from `exit_status`
// and `kind_word`, so only the meaning text is kept here; the tests expect cancelled to be 130.
const ExitCode exit_codes[] = {
    {ExitKind::ok, "Success (including an empty list)"},
    {ExitKind::failure, "Generic failure (server 5xx after retries, unexpected)"},
    {ExitKind::usage, "Usage or validation error (bad flags; missing required input under `--no-input`)"},
    {ExitKind::not_found, "Not found, or an ambiguous reference (candidates listed)"},
    {ExitKind::sign_in, "Authentication needed or expired (`quenlor auth login`)"},
    {ExitKind::denied, "Permission denied"},
    {ExitKind::conflict, "Conflict: stale revision, idempotency-key mismatch \u2014 re-read, then retry"},
    {ExitKind::pending_approval,
     "**Accepted, pending approval** \u2014 the write became a proposal; JSON carries "
     "`approval_id`"},
    {ExitKind::rate_limited, "Rate limited after client backoff (JSON carries `retry_after`)"},
    {ExitKind::unavailable, "Network unreachable / service unavailable"},
    {ExitKind::cancelled, "Cancelled by the user (SIGINT)"},
};

// Kept as constants with static storage because the environment table holds views of them through
// `view()`.
constexpr auto store_doc = store_kind_choices.with(": where sign-ins are kept.");
constexpr auto output_doc = mode::format_choices.with(".");

// The JSON object keeps this order; the tests check the first and last names.
const std::pair<std::string_view, std::string_view> environment[] = {
    {"QUENLOR_HOST", "The Quenlor to use (an https origin)."},
    {"QUENLOR_PROFILE", "Which saved sign-in to use."},
    {"QUENLOR_STORE", store_doc.view()},
    {"QUENLOR_TOKEN", "A service token for CI; read from the environment, never saved."},
    {"QUENLOR_CONFIG_DIR", "Where settings live."},
    {"QUENLOR_OUTPUT", output_doc.view()},
    {"QUENLOR_NO_INPUT", "1: never prompt."},
    {"QUENLOR_INTERACTIVE", "1: allow prompts despite an agent hint."},
    {"QUENLOR_AGENT", "Your agent's name: recorded as a label, never a permission."},
    {"NO_COLOR", "No colour."},
};

// These five actions are marked people_only in the command JSON; every other command leaves the
// member out.
bool people_only(const CommandAction& action) {
  return action.is(Builtin::approvals_list) || action.is(Builtin::approvals_get) ||
         action.is(Builtin::approvals_approve) || action.is(Builtin::approvals_decline) ||
         action.is(Builtin::activity_list);
}

boost::json::array args_json(std::span<const ArgSpec> positionals) {
  boost::json::array args;
  for (const ArgSpec& arg : positionals) {
    boost::json::object one;
    one.emplace("name", arg.name);
    one.emplace("required", arg.required);
    one.emplace("rest", arg.rest);
    args.emplace_back(std::move(one));
  }
  return args;
}

boost::json::object catalog_json() {
  const auto& registry = ops::Registry::builtin();
  boost::json::object catalog;
  // The registry's size is the operation count; the tests expect 891.
  catalog.emplace("operations", registry.size());
  catalog.emplace("catalogRevision", registry.catalog_revision());
  catalog.emplace("apiVersion", registry.api_version());
  catalog.emplace("list", "quenlor op list --json");
  catalog.emplace("describe", "quenlor op describe <operationId> --json");
  return catalog;
}

boost::json::array exit_codes_json() {
  boost::json::array codes;
  for (const auto& code : exit_codes) {
    boost::json::object one;
    one.emplace("code", error::exit_status(code.kind));
    one.emplace("name", error::kind_word(code.kind));
    one.emplace("meaning", code.meaning);
    codes.emplace_back(std::move(one));
  }
  return codes;
}

// Fixed texts. The error and pending_approval entries are sample shapes with ellipses; the last
// entry names the `quenlor schema` documents.
boost::json::object output_json() {
  boost::json::object output;
  output.emplace("stdout",
                 "Data only: the API's own JSON (same field names as the Quenlor API). Lists keep "
                 "the server's shape ({data, page:{nextCursor}}); --all streams one record per "
                 "line.");
  output.emplace("stderr",
                 "Everything else: progress, notices, generated idempotency keys and the error "
                 "object.");
  output.emplace("error",
                 "{\"error\":{\"code\":\"<server code>\",\"message\":\"\u2026\",\"exit_code\":N,"
                 "\"retryable\":false,\u2026}} on stderr. The code is Quenlor's own.");
  output.emplace("pending_approval",
                 "{\"status\":\"pending_approval\",\"approval_id\":\"\u2026\",\"operation_id\":"
                 "\"\u2026\",\"ceremony\":\"confirm\",\"approve_url\":\"\u2026\",\"expires_at\":"
                 "\"\u2026\"} on stdout, exit 7.");
  output.emplace("schemas", "quenlor schema error|pending_approval|<operationId>");
  return output;
}

boost::json::object environment_json() {
  boost::json::object env;
  for (const auto& [name, meaning] : environment) env.emplace(name, meaning);
  return env;
}

// What the help shows of the operation a command runs: packed with the catalog for a shortcut
// command, else read from the operation's entry. None when the catalog lacks the operation.
std::optional<ops::Registry::CommandOperation> shown_operation(std::string_view id) {
  // The first entry in `commands()` whose op equals the id is used, by its index. Otherwise the
  // operation is looked up and converted. An unknown id gives none, so the command JSON keeps only
  // its base members.
  const ops::Registry& registry = ops::Registry::builtin();
  const auto& commands = registry.commands();
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (commands[i].op == id) return registry.command_operation(i);
  }
  if (const auto operation = registry.get(id)) return ops::Registry::command_operation_of(*operation);
  return std::nullopt;
}

}  // namespace

// "value" and "repeatable" are added only when they apply, so readers can test whether they are
// present.
boost::json::array flags_json(std::span<const FlagSpec> flags) {
  boost::json::array out;
  out.reserve(flags.size());
  for (const FlagSpec& flag : flags) {
    boost::json::object one;
    one.emplace("name", "--" + std::string(flag.name));
    one.emplace("description", flag.help);
    if (flag.value) one.emplace("value", *flag.value);
    if (flag.repeatable) one.emplace("repeatable", true);
    out.emplace_back(std::move(one));
  }
  return out;
}

// Member order: name, summary, usage, args, flags, people_only when it applies, and then the
// operation members. A command with no operation id, or whose operation is unknown, returns before
// any operation member is added.
boost::json::object command_json(const CommandSpec& command, bool detailed) {
  boost::json::object out;
  out.emplace("name", command.name);
  out.emplace("summary", command.summary);
  out.emplace("usage", usage(command));
  out.emplace("args", args_json(command.positionals));
  out.emplace("flags", flags_json(command.flags));
  if (people_only(command.action)) out.emplace("people_only", true);
  const std::string* id = command.action.operation_id();
  if (id == nullptr) return out;
  const auto shown = shown_operation(*id);
  if (!shown) return out;

  out.emplace("operationId", *id);
  out.emplace("class", ops::word(shown->class_));
  // Risk and approval are shown only when the operation is open to agents.
  if (shown->agents) {
    out.emplace("risk", ops::word(shown->risk));
    out.emplace("approval", ops::word(shown->approval));
  }
  // Fields appear only in the detailed form, and only when the registry finds the operation by its
  // id.
  if (detailed) {
    if (const auto operation = ops::Registry::builtin().get(*id))
      out.emplace("fields", fields_json(operation->params));
  }
  return out;
}

// Gives the brief `command_json` of each command that `group_commands` returns, in that order.
boost::json::object group_json(std::string_view word, const CommandTable& table) {
  boost::json::array commands;
  for (const CommandSpec* command : group_commands(word, table)) {
    commands.emplace_back(command_json(*command, false));
  }
  boost::json::object out;
  out.emplace("name", word);
  out.emplace("commands", std::move(commands));
  return out;
}

// Built anew on each call from the given table, the fixed texts and the registry; nothing is
// cached.
boost::json::object help_contract(const CommandTable& table) {
  boost::json::array guide;
  for (const char* text : agent_guide) guide.emplace_back(text);
  boost::json::array commands;
  commands.reserve(table.size());
  for (const CommandSpec& command : table) commands.emplace_back(command_json(command, false));

  boost::json::object out;
  out.emplace("name", program_name);
  out.emplace("version", base::program_version);
  out.emplace("description", description);
  out.emplace("usage", program_usage);
  out.emplace("agent_guide", std::move(guide));
  out.emplace("global_flags", flags_json(global_flags()));
  out.emplace("commands", std::move(commands));
  out.emplace("catalog", catalog_json());
  out.emplace("exit_codes", exit_codes_json());
  out.emplace("output", output_json());
  out.emplace("environment", environment_json());
  return out;
}

// Adds one newline to the pretty or compact text; the tests expect U+2028 and U+0085 to be escaped
// in both forms.
std::string json_line(const boost::json::value& value, bool pretty) {
  return (pretty ? text::pretty(value) : text::compact(value)) + "\n";
}

}  // namespace quenlor::cli::help
