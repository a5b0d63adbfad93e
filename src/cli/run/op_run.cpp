/*
 * Runs one operation from the command line. It builds the input, refuses a risky write that nobody
 * can confirm before any session opens, then opens an executor and swaps a typed client name for
 * that client's id. It then either prints the service's dry-run check, or confirms, builds the
 * request with any revision and an idempotency key, and sends it. The request goes either through
 * every_page or once through call, which may retry with a step-up token. The result is printed,
 * and a pending approval is recorded in the settings first.
 */
#include "cli/run/op_run.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "cli/approvals/step_up.h"
#include "cli/input_reads.h"
#include "cli/open.h"
#include "cli/prompt.h"
#include "cli/run/input.h"
#include "cli/run/pages.h"
#include "cli/writers.h"
#include "json/access.h"
#include "json/writer.h"
#include "net/idempotency_key.h"
#include "net/mcp/mcp.h"
#include "output/text.h"

namespace quenlor::cli::run {

namespace {

using Result = std::expected<void, Failure>;

// The refusal of a risky write when nothing can ask the person to confirm it.
Failure cannot_confirm(const Invocation& invocation, const ops::Operation& operation) {
  // prompt_hint supplies the closing hint for this invocation. The message names both ways past
  // the refusal: --yes and --dry-run.
  return Failure("MISSING_INPUT",
                 fmt::format("{} reaches clients or money, and nothing here can ask you to confirm "
                             "it. Add --yes to go ahead (it skips only this question: Quenlor's "
                             "own approvals still apply), or --dry-run to check first.{}",
                             operation.id, prompt_hint(invocation)));
}

// The text of a value on a line of its own: a string as its text, anything else as JSON.
std::string value_text(const boost::json::value& value) {
  // A string prints without JSON quotes, for example red rather than "red", while the number 2
  // prints as 2.
  if (const auto* text = value.if_string()) return std::string(*text);
  return json::to_text(value);
}

// The client's name typed for a clientId that is a UUID field, when it is not a UUID.
std::optional<std::string> typed_client_name(const ops::Operation& operation, const ops::Inputs& input) {
  // A name is reported only when clientId is a string, the operation declares clientId with format
  // "uuid", and the text fails that check. A real UUID returns nothing and needs no lookup.
  const auto* given = input.if_contains("clientId");
  if (given == nullptr || !given->is_string()) return std::nullopt;
  const ops::Param* param = operation.param("clientId");
  if (param == nullptr || param->format != "uuid") return std::nullopt;
  const std::string_view text = given->get_string();
  if (operation.coerce("clientId", text)) return std::nullopt;
  return std::string(text);
}

// Lists clients matching the typed name and puts the id of the one exact match in its place.
platform::Task<Result> resolve_client_name(net::Executor& executor, const ops::Operation& operation,
                                           ops::Inputs& input) {
  // With no typed name, no request is sent. Otherwise one listing request carries q set to the
  // name and limit 10, and only that one answer is searched.
  const auto name = typed_client_name(operation, input);
  if (!name) co_return Result();

  ops::Inputs listing;
  listing["q"] = *name;
  listing["limit"] = 10;
  const net::Request request("clients.listClients", std::move(listing));
  auto listed = co_await executor.execute(request);
  if (!listed) co_return std::unexpected(std::move(listed.error()));

  std::span<const boost::json::value> records;
  // A list-as-text outcome or an answer with no "data" array leaves records empty, which ends in
  // NOT_FOUND.
  if (const auto* answer = std::get_if<boost::json::value>(&listed->outcome)) {
    if (const auto* data = json::array_member(*answer, "data")) {
      records = {data->data(), data->size()};
    }
  }
  std::vector<const boost::json::value*> matches;
  // find_by_exact_name moves from past each match, so this loop collects every match in listing
  // order. The comparison ignores ASCII case, so "kestro" matches "Kestro".
  std::size_t from = 0;
  while (const auto* match = find_by_exact_name(records, *name, from)) matches.push_back(match);

  // Exactly one match replaces clientId with that record's id, or with null when the record has no
  // "id".
  if (matches.size() == 1) {
    const auto* id = json::member(*matches.front(), "id");
    input["clientId"] = id != nullptr ? *id : boost::json::value(nullptr);
    co_return Result();
  }
  // Any other count of matches with a non-empty listing gives AMBIGUOUS_REFERENCE. Its candidates
  // are every listed record, not just the matches.
  if (!records.empty()) {
    co_return std::unexpected(
        Failure("AMBIGUOUS_REFERENCE",
                fmt::format("No client is named exactly {}. Use one of these ids, or the exact name.",
                            text::debug_quote(*name)))
            .with_candidates(id_name_candidates(records)));
  }
  co_return std::unexpected(
      Failure("NOT_FOUND", fmt::format("No client is called {}.", text::debug_quote(*name))));
}

// The service's policy check of the call, printed; nothing is changed.
platform::Task<CommandResult> dry_run(const Invocation& invocation, net::Executor& executor,
                                      const ops::Operation& operation, const ops::Inputs& input) {
  // The preview goes over the executor's transport with its catalog. In table format one sentence
  // from dry_run_line is printed; other formats emit the whole answer as a record. The exit is ok
  // whatever the decision.
  auto answer = co_await net::mcp::preview(executor.transport(), executor.catalog(), operation.id, input);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  const Output& output = invocation.output;
  const auto printed = output.mode.format == Format::table
                           ? print_stdout(output, dry_run_line(operation.id, *answer))
                           : emit_result(output, Payload::record(*answer));
  if (!printed) co_return std::unexpected(printed.error());
  co_return ExitKind::ok;
}

// The key a write carries: --idempotency-key, else a new one reported on standard error.
std::string write_key(const Invocation& invocation) {
  // A given key is used unchanged and nothing is printed. A new key is reported both as text and
  // as an "idempotency_key" event.
  if (const auto given = flag_value(invocation.line.flags, "idempotency-key")) {
    return std::string(*given);
  }
  std::string key = net::new_idempotency_key();
  boost::json::object event;
  event["event"] = "idempotency_key";
  event["idempotency_key"] = key;
  print_event(invocation.output,
              fmt::format("Idempotency key: {} (reuse it with --idempotency-key to retry safely)", key),
              std::move(event));
  return key;
}

// The call, sent once more with a step-up token when a person's REST call needs one.
platform::Task<std::expected<net::Executed, Failure>> call(Invocation& invocation, net::Executor& executor,
                                                           const net::Request& request) {
  // Only FRESH_SIGN_IN_REQUIRED on a REST session leads to step-up. Successes, other failures, and
  // any failure on another channel are returned as they are.
  auto executed = co_await executor.execute(request);
  if (executed || executed.error().code != "FRESH_SIGN_IN_REQUIRED" ||
      executor.transport().session().channel() != Channel::rest) {
    co_return executed;
  }
  boost::json::object body;
  body["purpose"] = "operation";
  body["operationId"] = request.operation_id;
  auto token = co_await approvals::step_up(invocation, executor, executed.error(), std::move(body));
  if (!token) co_return std::unexpected(std::move(token.error()));

  // The copy keeps the same input and idempotency key, so the retry is the same write. There is
  // only one retry, and its result is returned whatever it is.
  net::Request again = request;
  for (auto& header : step_up_header(*token)) again.headers.push_back(std::move(header));
  co_return co_await executor.execute(again);
}

// What an agent is told, in every output mode, when the record of its pending write could not be
// kept: `approvals wait` finds the operation of an agent's request only in that record.
void warn_unrecorded(const Invocation& invocation, const SettingsNotSaved& not_saved, std::string_view approval_id,
                     const PendingRecord& record) {
  // Rebuilds the flags `approvals wait` needs, for example "--operation X --revision 3". The
  // revision is added only when the record holds one.
  std::string how = fmt::format("--operation {}", record.operation_id);
  if (record.revision) how += fmt::format(" --revision {}", *record.revision);
  const std::string message = fmt::format(
      "couldn't save settings in {}: {}. This computer keeps no record of {}: add {} to `quenlor approvals wait`.",
      shown_path(invocation.settings.dir), not_saved.reason, text::sanitize(approval_id, false).view(), how);
  print_warning(invocation.output, message);
}

// Records the pending approval under "pending" in config.json.
std::expected<void, Failure> record_pending(Invocation& invocation, const net::Executor& executor,
                                            const ops::Operation& ran, const PendingApproval& pending) {
  const Session& session = executor.transport().session();
  PendingRecord record;
  record.operation_id = ran.id;
  // The revision is recorded only for an operation with agent details.
  if (ran.agent) record.revision = ran.agent->rev;
  record.issuer = session.credential().issuer().text();
  record.profile = session.key().profile();
  record.expires_at = pending.expires_at;
  record.approve_url = pending.approve_url;
  // A person's request is waited for by its id alone (the usual warning does); an agent's needs
  // the record.
  SettingsNotSavedNotice notice;
  // Only an MCP session gets the custom notice. For other channels the notice stays empty.
  if (session.channel() == Channel::mcp) {
    notice = [&](const SettingsNotSaved& not_saved) {
      warn_unrecorded(invocation, not_saved, pending.approval_id, record);
    };
  }
  // The entry is keyed by the approval id. The lambda holds copies of the id and the record.
  return save_settings(
      invocation, [id = pending.approval_id, record](Settings& settings) { settings.add_pending(id, record); },
      notice);
}

// The value of a call, or its pending approval, printed.
CommandResult print_outcome(Invocation& invocation, const net::Executor& executor, const ops::Operation& operation,
                            const net::Executed& executed) {
  const Output& output = invocation.output;
  // The pending approval is recorded before it is printed, so a failed save prints nothing and
  // ends with the save's failure. It is recorded under executed.operation, the operation the
  // executor reports as run.
  if (const auto* pending = std::get_if<PendingApproval>(&executed.outcome)) {
    if (auto recorded = record_pending(invocation, executor, *executed.operation, *pending); !recorded) {
      return std::unexpected(std::move(recorded.error()));
    }
    if (auto printed = emit_result(output, Payload::pending(*pending)); !printed) {
      return std::unexpected(std::move(printed.error()));
    }
    return ExitKind::pending_approval;
  }
  // A ListText outcome comes from a request with list_as_text set, and is emitted as it is.
  if (const auto* list = std::get_if<json::ListText>(&executed.outcome)) {
    if (auto printed = emit_list(output, *list); !printed) return std::unexpected(std::move(printed.error()));
    return ExitKind::ok;
  }
  const auto& value = std::get<boost::json::value>(executed.outcome);
  // A value is printed as a list only when the operation pages and the value holds a "data" array.
  // Otherwise it is printed as one record.
  const bool list = operation.page != ops::Page::none && json::array_member(value, "data");
  auto printed = emit_result(output, list ? Payload::list(value) : Payload::record(value));
  if (!printed) return std::unexpected(std::move(printed.error()));
  return ExitKind::ok;
}

}  // namespace

// Reads are never risky, and neither is an operation without agent details. Only the sensitive and
// high_risk levels count.
bool risky_write(const ops::Operation& operation) {
  return operation.class_ != ops::Class::read && operation.agent &&
         (operation.agent->risk == ops::Risk::sensitive || operation.agent->risk == ops::Risk::high_risk);
}

// Produces one candidate per record, in order. A missing or non-string id or name becomes an empty
// string.
std::vector<Candidate> id_name_candidates(std::span<const boost::json::value> records) {
  std::vector<Candidate> candidates;
  for (const boost::json::value& record : records) {
    const auto text = [&](std::string_view key) {
      const auto* member = json::string_member(record, key);
      return member != nullptr ? std::string(*member) : std::string();
    };
    candidates.push_back({text("id"), text("name")});
  }
  return candidates;
}

// Scanning resumes at from, and from is left just past the record returned, so repeated calls find
// each match once. At the end it equals records.size().
const boost::json::value* find_by_exact_name(std::span<const boost::json::value> records, std::string_view name,
                                             std::size_t& from) {
  while (from < records.size()) {
    const boost::json::value& record = records[from++];
    const auto* member = json::string_member(record, "name");
    const std::string_view record_name = member != nullptr ? std::string_view(*member) : "";
    if (base::equals_ignoring_ascii_case(record_name, name)) return &record;
  }
  return nullptr;
}

// Lists the summary, then each input member as "  key: value", both sanitized, then "Go ahead?".
// For example, {"color":"red","count":2} gives the lines "  color: red" and "  count: 2".
std::string confirmation_question(const ops::Operation& operation, const ops::Inputs& input) {
  std::string question = operation.summary + "\n";
  for (const auto& member : input) {
    question += fmt::format("  {}: {}\n", text::sanitize(member.key(), false).view(),
                            text::sanitize(value_text(member.value()), false).view());
  }
  question += "Go ahead?";
  return question;
}

// A missing or non-string decision reads as "unknown", and any decision not listed here is printed
// sanitized in the last sentence.
std::string dry_run_line(std::string_view operation_id, const boost::json::value& answer) {
  const auto* member = json::string_member(answer, "decision");
  const std::string_view decision = member != nullptr ? std::string_view(*member) : "unknown";
  if (decision == "allow") return fmt::format("{} would run now. Nothing was changed.\n", operation_id);
  if (decision == "deny") return fmt::format("Quenlor would refuse {}. Nothing was changed.\n", operation_id);
  if (decision == "confirm" || decision == "fresh_sign_in") {
    return fmt::format("{} would need a person's approval in Quenlor (exit 7). Nothing was changed.\n",
                       operation_id);
  }
  return fmt::format("Quenlor's check answered {}. Nothing was changed.\n",
                     text::sanitize(decision, false).view());
}

platform::Task<CommandResult> op_run(Invocation& invocation, std::vector<std::string> positional_fields,
                                     std::vector<std::string> words, ops::SharedOperation operation) {
  const std::vector<ParsedFlag>& flags = invocation.line.flags;
  auto input = co_await operation_input(invocation, *operation, positional_fields, words);
  if (!input) co_return std::unexpected(std::move(input.error()));

  // The refusal comes before the executor is opened, so an unconfirmable risky write contacts
  // nothing. --dry-run passes, because it changes nothing.
  const bool risky = risky_write(*operation);
  const bool asked_dry_run = flag_set(flags, "dry-run");
  const bool yes = invocation.line.globals.yes;
  if (risky && !invocation.mode.prompts && !yes && !asked_dry_run) {
    co_return std::unexpected(cannot_confirm(invocation, *operation));
  }

  auto opened = open_executor(invocation);
  if (!opened) co_return std::unexpected(std::move(opened.error()));
  net::Executor& executor = **opened;

  // The name is resolved before the dry run and the confirmation, so both see the client's id
  // rather than the typed name.
  if (auto resolved = co_await resolve_client_name(executor, *operation, *input); !resolved) {
    co_return std::unexpected(std::move(resolved.error()));
  }
  if (asked_dry_run) co_return co_await dry_run(invocation, executor, *operation, *input);

  // Only risky writes are confirmed, and --yes skips the question. A "no" answer ends with
  // CANCELLED before any request is built.
  if (risky && invocation.mode.prompts && !yes) {
    auto go_ahead = co_await confirm(invocation.runtime, confirmation_question(*operation, *input));
    if (!go_ahead) co_return std::unexpected(std::move(go_ahead.error()));
    if (!*go_ahead) {
      co_return std::unexpected(Failure("CANCELLED", "Stopped. Nothing was sent."));
    }
  }

  net::Request request(operation->id, std::move(*input));
  // revision_failure turns the --revision text into a number, or into the failure that is
  // returned.
  if (const auto revision = flag_value(flags, "revision")) {
    auto number = revision_failure(*revision);
    if (!number) co_return std::unexpected(std::move(number.error()));
    request.revision = *number;
  }
  // Only writes carry a key, so a read never prints the idempotency line.
  if (operation->class_ != ops::Class::read) request.idempotency_key = write_key(invocation);

  // With --all the request goes to every_page. It does not pass through call's step-up retry, and
  // list_as_text is not set for it.
  if (flag_set(flags, "all")) {
    co_return co_await every_page(invocation, executor, operation, std::move(request));
  }
  // A list's records are printed from its text, one record's tree at a time.
  request.list_as_text =
      operation->page != ops::Page::none && prints_record_by_record(invocation.output.mode.format);
  auto executed = co_await call(invocation, executor, request);
  if (!executed) co_return std::unexpected(std::move(executed.error()));
  co_return print_outcome(invocation, executor, *operation, *executed);
}

}  // namespace quenlor::cli::run
