/*
 * Turns a FRESH_SIGN_IN_REQUIRED refusal into a step-up token. Unless input is refused, it POSTs
 * the caller's body to the step-ups path and reads the id, token, address and code from the
 * answer. It checks the id and the token, shows the address (and opens the browser unless
 * --no-browser is given), then polls the step-up by its id. Each poll sleeps first and then GETs.
 * "confirmed" returns the token from the POST's answer, "declined" cancels, and "used", "expired"
 * and the deadline all end as a time-out; any other status keeps polling. step_up_header then
 * turns the held token into the header of the retried call.
 */
#include "cli/approvals/step_up.h"

#include <fmt/format.h>

#include "cli/approvals/approval_id.h"
#include "cli/browser.h"
#include "cli/writers.h"
#include "json/access.h"
#include "net/header.h"
#include "net/rest/rest.h"
#include "output/text.h"
#include "platform/http_message.h"

namespace quenlor::cli {

namespace {

// The base path of step-ups; each poll appends the step-up's id to it.
constexpr std::string_view step_ups_path = "/terminal/step-ups";

// Shared by the deadline passing and by a step-up the service reports as used or expired, so those
// three endings read alike.
Failure timed_out() {
  return Failure("AUTHENTICATION_REQUIRED", "The confirmation ran out of time. Nothing changed; try again.");
}

// Whether the ceremony is refused: --no-input, or QUENLOR_NO_INPUT set to anything but the
// empty text, "0" and "false".
bool refused(const Invocation& invocation) {
  // The flag wins over the variable: with --no-input set, even QUENLOR_NO_INPUT=0 refuses.
  if (invocation.line.globals.no_input) return true;
  const auto value = invocation.env("QUENLOR_NO_INPUT");
  // The comparison is exact, so "False" or "no" refuse, while "", "0" and "false" let the ceremony
  // run.
  return value && !value->empty() && *value != "0" && *value != "false";
}

// What the ceremony reads of the service's answer to the POST.
struct Started {
  std::string id;
  std::string token;
  std::string address;    // sanitized
  std::string user_code;  // sanitized; empty when the answer has none
};

// Returns none when data or data.stepUp is missing, or when id, token or both addresses are not
// strings. A non-string member counts as missing.
std::optional<Started> read_started(const boost::json::value& answer) {
  const boost::json::value* data = json::member(answer, "data");
  if (data == nullptr) return std::nullopt;
  const boost::json::value* step_up = json::member(*data, "stepUp");
  if (step_up == nullptr) return std::nullopt;
  const auto* id = json::string_member(*step_up, "id");
  const auto* token = json::string_member(*step_up, "token");
  const auto* address = json::string_member(*step_up, "verificationUriComplete");
  // The complete address is preferred; if it is absent or not a string, the plain verificationUri
  // is used instead.
  if (address == nullptr) address = json::string_member(*step_up, "verificationUri");
  if (id == nullptr || token == nullptr || address == nullptr) return std::nullopt;
  const auto* code = json::string_member(*step_up, "userCode");
  // The address and the code are sanitized because both are printed. The id and the token are kept
  // as sent and checked below instead.
  return Started{
      .id = std::string(*id),
      .token = std::string(*token),
      .address = text::sanitize(*address, false).str(),
      .user_code = code != nullptr ? text::sanitize(*code, false).str() : std::string(),
  };
}

// The status text of a poll's answer at /data/status; empty when it is none.
std::string_view poll_status(const boost::json::value& answer) {
  const boost::json::value* data = json::member(answer, "data");
  // A missing or non-string status, such as a number, reads as empty, and the poll loop treats
  // that as still waiting.
  const auto* status = data != nullptr ? json::string_member(*data, "status") : nullptr;
  return status != nullptr ? std::string_view(*status) : std::string_view();
}

}  // namespace

namespace approvals {

platform::Task<std::expected<std::string, Failure>> step_up(Invocation& invocation, net::Executor& executor,
                                                            const Failure& cause, boost::json::object body) {
  if (refused(invocation)) {
    // The refusal keeps every field of the cause (its code, kind, request id and the rest) and
    // only extends the message. Nothing has been sent at this point.
    Failure refusal = cause;
    refusal.message = fmt::format(
        "{} Quenlor needs the person to confirm it's them in the browser first, and --no-input "
        "doesn't wait for that. Run it again without --no-input.",
        cause.message);
    co_return std::unexpected(std::move(refusal));
  }

  auto answer = co_await net::rest::call_path(executor.transport(), "POST", step_ups_path, {}, {},
                                              boost::json::value(std::move(body)));
  // A failure of the POST itself is returned unchanged, so a service conflict keeps its own code.
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  auto started = read_started(*answer);
  if (!started) {
    co_return std::unexpected(Failure("PROTOCOL_ERROR", "Quenlor's step-up answer isn't readable."));
  }
  // The id becomes part of the poll path, so it must pass the approval-id check. Empty, over-long
  // or path-like ids fail as INVALID_INPUT.
  if (auto checked = check_id(started->id); !checked) {
    co_return std::unexpected(std::move(checked.error()));
  }
  // The token goes back in the Quenlor-Step-Up header of the call it confirms; one that can't
  // is the service's fault, found before anyone is asked to confirm.
  if (!platform::is_header_value(started->token)) {
    co_return std::unexpected(net::unsendable_service_value("step-up token"));
  }

  // Stays false under --no-browser, so the text says "Open" rather than claiming the browser is
  // open.
  bool opened = false;
  if (!flag_set(invocation.line.flags, "no-browser"))
    opened = co_await open_browser(invocation.runtime, started->address);
  boost::json::object event;
  event["event"] = "step_up_required";
  event["verification_uri"] = started->address;
  event["user_code"] = started->user_code;
  // print_event gets both a text line and a JSON event; the output mode decides which one is
  // written.
  print_event(invocation.output,
              fmt::format("Quenlor needs you to confirm it's you. {} {}\nCheck that the page shows "
                          "the code {}, then sign in and confirm.",
                          opened ? "Your browser is open at" : "Open", started->address, started->user_code),
              std::move(event));

  const platform::Clock& clock = executor.transport().clock();
  // The deadline is set on the transport's steady clock, and the sleeps go through its sleeper, so
  // both can be driven without real time passing.
  const auto deadline = clock.steady_now() + step_up_time_limit;
  const std::string poll_path = fmt::format("{}/{}", step_ups_path, started->id);
  while (true) {
    // The deadline is checked before each sleep. With 600 s and 2 s polls, that allows at most 300
    // polls.
    if (clock.steady_now() >= deadline) co_return std::unexpected(timed_out());
    // The sleep comes first, so even the first poll happens one interval after the start.
    co_await executor.transport().sleeper().sleep(step_up_poll_interval);
    auto poll = co_await net::rest::call_path(executor.transport(), "GET", poll_path, {}, {}, std::nullopt);
    if (!poll) co_return std::unexpected(std::move(poll.error()));
    const std::string_view status = poll_status(*poll);
    // The returned token is the one from the POST's answer; any token in the poll's answer is
    // ignored.
    if (status == "confirmed") co_return std::move(started->token);
    if (status == "declined") {
      co_return std::unexpected(Failure("CANCELLED", "You didn't confirm it in the browser. Nothing changed."));
    }
    // Any other status, including an empty or non-string one, falls through to the next poll.
    if (status == "used" || status == "expired") co_return std::unexpected(timed_out());
  }
}

}  // namespace approvals

std::vector<net::NameValue> step_up_header(const std::optional<std::string>& token) {
  // Without a token there is no header at all, rather than an empty one.
  if (!token) return {};
  return {{"Quenlor-Step-Up", *token}};
}

}  // namespace quenlor::cli
