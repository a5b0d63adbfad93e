/*
 * Reads a person's approval requests. `list` fetches the collection, `get` fetches one request by
 * id, and `activity` fetches a page of activity, with --cursor when given. Each opens an executor
 * and refuses an agent's sign-in before sending anything. `list` in table format reshapes each
 * request with request_row and adds a hint on standard error; other formats print the answer as
 * received.
 */
#include "cli/approvals/lists.h"

#include "cli/approvals/approval_id.h"
#include "cli/help/finished.h"
#include "cli/open.h"
#include "cli/writers.h"
#include "json/access.h"
#include "net/rest/rest.h"

namespace quenlor::cli::approvals {

namespace {

using Answer = std::expected<boost::json::value, Failure>;

// The command's executor, for a person's or a service's sign-in only.
std::expected<std::unique_ptr<net::Executor>, Failure> open_for_person(const Invocation& invocation) {
  auto executor = open_executor(invocation);
  if (!executor) return executor;
  if (auto person = require_person(**executor); !person) {
    return std::unexpected(std::move(person.error()));
  }
  return executor;
}

// One GET of a person's resource.
platform::Task<Answer> person_get(const Invocation& invocation, std::string_view path,
                                  std::vector<net::NameValue> query = {}) {
  auto executor = open_for_person(invocation);
  if (!executor) co_return std::unexpected(std::move(executor.error()));
  // A GET with no extra headers and no body.
  co_return co_await net::rest::call_path((*executor)->transport(), "GET", path, query, {}, std::nullopt);
}

// The member at `key`, or null.
boost::json::value member_or_null(const boost::json::value* value, std::string_view key) {
  // Gives null when `value` is null or the key is absent, so every row has all six columns.
  const boost::json::value* found = value != nullptr ? json::member(*value, key) : nullptr;
  return found != nullptr ? *found : boost::json::value(nullptr);
}

}  // namespace

boost::json::value request_row(const boost::json::value& request) {
  const boost::json::value* operation = json::member(request, "operation");
  // The action is operation.name when present, else operation.id, and null when there is no
  // operation.
  const bool named = operation != nullptr && json::member(*operation, "name") != nullptr;
  const auto* step_up = json::string_member(request, "stepUp");

  boost::json::object row;
  row["id"] = member_or_null(&request, "id");
  row["action"] = member_or_null(operation, named ? "name" : "id");
  row["app"] = member_or_null(&request, "applicationName");
  row["risk"] = member_or_null(operation, "risk");
  // Shows "keypress" only when stepUp is the string "none". A missing or different value shows
  // "confirm it's you".
  row["check"] = step_up != nullptr && *step_up == "none" ? "keypress" : "confirm it's you";
  row["expires"] = member_or_null(&request, "expiresAt");
  return row;
}

platform::Task<CommandResult> list(Invocation& invocation) {
  auto answer = co_await person_get(invocation, requests_path);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  const Output& output = invocation.output;
  // Machine formats print the whole answer, unchanged, as a record.
  if (output.mode.format != Format::table) {
    co_return help::finished(emit_result(output, Payload::record(*answer)));
  }

  const auto* data = json::member(*answer, "data");
  const auto* requests = data != nullptr ? json::array_member(*data, "requests") : nullptr;
  // Missing data, no requests array, or an empty one all print the same sentence.
  if (requests == nullptr || requests->empty()) {
    co_return help::finished(print_stdout(output, "Nothing is waiting for your approval.\n"));
  }
  boost::json::array rows;
  for (const auto& request : *requests) rows.push_back(request_row(request));
  boost::json::object table;
  // Wraps the rows under "data" so Payload::list gets the answer's shape.
  table["data"] = std::move(rows);
  const boost::json::value value(std::move(table));
  if (auto shown = emit_result(output, Payload::list(value)); !shown) {
    co_return std::unexpected(std::move(shown.error()));
  }
  // The hint goes to standard error, so standard output holds only the table.
  print_stderr(
      "Approve with `quenlor approvals approve <id>`, or see the exact input with `quenlor approvals get "
      "<id>`.\n");
  co_return ExitKind::ok;
}

platform::Task<CommandResult> get(Invocation& invocation) {
  const std::string id = invocation.line.positionals.front();
  // An agent's sign-in is refused before the id is checked.
  auto executor = open_for_person(invocation);
  if (!executor) co_return std::unexpected(std::move(executor.error()));
  if (auto checked = check_id(id); !checked) co_return std::unexpected(std::move(checked.error()));
  auto answer =
      co_await net::rest::call_path((*executor)->transport(), "GET", request_path(id), {}, {}, std::nullopt);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  co_return help::finished(emit_result(invocation.output, Payload::record(*answer)));
}

platform::Task<CommandResult> activity(Invocation& invocation) {
  std::vector<net::NameValue> query;
  // Sends a cursor query pair only when --cursor was given; without one the service picks the
  // page.
  if (const auto cursor = flag_value(invocation.line.flags, "cursor")) {
    query.emplace_back("cursor", *cursor);
  }
  auto answer = co_await person_get(invocation, activity_path, std::move(query));
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  co_return help::finished(emit_result(invocation.output, Payload::list(*answer)));
}

}  // namespace quenlor::cli::approvals
