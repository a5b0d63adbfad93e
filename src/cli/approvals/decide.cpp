/*
 * Decides approval requests one id at a time by POSTing an empty JSON object to the request's
 * /approvals or /declines path. `decide` checks that ids were given and opens an executor.
 * `decide_with` then refuses agents, validates each id just before its request, and, on an
 * approval's first FRESH_SIGN_IN_REQUIRED, runs the step-up once and retries with its token. Table
 * output prints a line per decision as it succeeds; other formats print the answers only after
 * every id succeeded.
 */
#include "cli/approvals/decide.h"

#include <optional>

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "cli/approvals/approval_id.h"
#include "cli/approvals/step_up.h"
#include "cli/open.h"
#include "cli/writers.h"
#include "net/rest/rest.h"

namespace quenlor::cli::approvals {

namespace {

platform::Task<std::expected<boost::json::value, Failure>> post_decision(net::Executor& executor,
                                                                         const std::string& path,
                                                                         const std::optional<std::string>& token) {
  co_return co_await net::rest::call_path(executor.transport(), "POST", path, {}, step_up_header(token),
                                          boost::json::value(boost::json::object()));
}

}  // namespace

platform::Task<CommandResult> decide(Invocation& invocation, std::vector<std::string> ids, bool approve) {
  if (ids.empty()) {
    co_return std::unexpected(Failure::missing_inputs("approvals", {"approval_id"}));
  }
  auto executor = open_executor(invocation);
  if (!executor) co_return std::unexpected(std::move(executor.error()));
  co_return co_await decide_with(invocation, **executor, ids, approve);
}

platform::Task<CommandResult> decide_with(Invocation& invocation, net::Executor& executor,
                                          const std::vector<std::string>& ids, bool approve) {
  if (auto person = require_person(executor); !person) {
    co_return std::unexpected(std::move(person.error()));
  }
  const bool table = invocation.output.mode.format == Format::table;
  std::optional<std::string> token;  // the step-up token, once the command holds one
  std::vector<boost::json::value> answers;
  for (const std::string& id : ids) {
    if (auto checked = check_id(id); !checked) co_return std::unexpected(std::move(checked.error()));
    const std::string path = request_path(id) + (approve ? "/approvals" : "/declines");
    auto answer = co_await post_decision(executor, path, token);
    // Steps up only for an approval, only while no token is held yet, and only for this code. A
    // decline, or a second refusal after the step-up, falls through to the failure below.
    if (!answer && approve && !token && answer.error().code == "FRESH_SIGN_IN_REQUIRED") {
      boost::json::object body;
      // The step-up request's body names what the step-up is for.
      body["purpose"] = "approvals";
      auto stepped = co_await step_up(invocation, executor, answer.error(), std::move(body));
      if (!stepped) co_return std::unexpected(std::move(stepped.error()));
      token = std::move(*stepped);
      // Retries the same id with the token; later ids reuse it on their first POST.
      answer = co_await post_decision(executor, path, token);
    }
    // Any failure ends the command. Ids before it stay decided, and in machine formats nothing has
    // been printed yet.
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    if (table) {
      // Each decision shows as soon as it is made; a reader that went away changes nothing.
      (void)write_stdout(fmt::format("{} {}.\n", approve ? "Approved" : "Declined", id));
    }
    answers.push_back(std::move(*answer));
  }
  if (!table) {
    for (const auto& answer : answers) {
      if (auto printed = emit_result(invocation.output, Payload::line(answer)); !printed) {
        co_return std::unexpected(std::move(printed.error()));
      }
    }
  }
  co_return ExitKind::ok;
}

platform::Task<CommandResult> approve(Invocation& invocation) {
  return decide(invocation, invocation.line.positionals, true);
}

platform::Task<CommandResult> decline(Invocation& invocation) {
  return decide(invocation, invocation.line.positionals, false);
}

}  // namespace quenlor::cli::approvals
