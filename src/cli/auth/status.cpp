/*
 * Answers `auth status` from the credential of the session that open_session yields. status() only
 * supplies the system clock to status_with, which picks the store label and then builds either the
 * JSON record (status_record) or the text for people (status_text); both use scope_text and
 * refreshes. The label is "environment" whenever QUENLOR_TOKEN holds anything but white space;
 * otherwise it is the store kind recorded for the session's profile key, and a failure to read
 * that kind ends the command. The clock only matters to the text, where it turns the expiry into
 * minutes left.
 */
#include "cli/auth/status.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "cli/help/finished.h"
#include "cli/open.h"
#include "cli/writers.h"
#include "output/text.h"
#include "unicode/white_space.h"

namespace quenlor::cli::auth {

namespace {

// Whether the credential renews itself: a refresh token, and the client and endpoint to use it.
bool refreshes(const Credential& credential) {
  // All three are needed: a refresh token without a client or an endpoint counts as not renewing,
  // so the text says "Ends in" rather than "Renews by itself".
  return credential.refresh_token() && credential.client_id() && credential.token_endpoint();
}

std::string_view who(CredentialKind kind) {
  switch (kind) {
    case CredentialKind::agent:
      return "an agent";
    case CredentialKind::person:
      return "you";
    case CredentialKind::service:
      return "a service";
  }
  // Reached only for a value outside the three listed kinds.
  return "you";
}

}  // namespace

std::string scope_text(const Credential& credential) {
  std::string text;
  for (const auto& scope : credential.scope()) {
    // A blank goes only between scopes: {"a", "b"} gives "a b", and no scopes give "".
    if (!text.empty()) text += ' ';
    text += scope;
  }
  return text;
}

platform::Task<CommandResult> status(Invocation& invocation) {
  platform::SystemClock clock;
  co_return status_with(invocation, clock);
}

CommandResult status_with(Invocation& invocation, const platform::Clock& clock) {
  auto session = open_session(invocation);
  if (!session) return std::unexpected(std::move(session.error()));
  const Credential credential = (*session)->credential();
  const std::uint64_t now = platform::unix_seconds(clock);

  std::string store = "environment";
  const auto token = invocation.env("QUENLOR_TOKEN");
  // A token of white space only, such as " \t", counts as unset, so the stored sign-in's store is
  // reported.
  if (!token || unicode::trim(*token).empty()) {
    auto kind = store_kind(invocation, (*session)->key());
    if (!kind) return std::unexpected(std::move(kind.error()));
    store = kind->text();
  }
  const std::string& profile = (*session)->key().profile();

  std::expected<void, Failure> printed;
  // Every format other than table gets the record.
  if (invocation.output.mode.format != Format::table) {
    const boost::json::value record = status_record(credential, profile, store, invocation.mode.agent);
    printed = emit_result(invocation.output, Payload::record(record));
  } else {
    printed = print_stdout(invocation.output, status_text(credential, profile, store, now));
  }
  return help::finished(std::move(printed));
}

boost::json::value status_record(const Credential& credential, std::string_view profile, std::string_view store,
                                 const std::optional<std::string>& agent) {
  boost::json::object record;
  record["signed_in"] = true;
  record["issuer"] = credential.issuer().text();
  record["profile"] = profile;
  record["kind"] = to_text(credential.kind());
  // "mcp" only for an agent; people and services get "rest".
  record["channel"] = credential.kind() == CredentialKind::agent ? "mcp" : "rest";
  record["resource"] = credential.resource();
  record["store"] = store;
  record["scope"] = scope_text(credential);
  // Absent values are written as JSON null, so the record always has all eleven members.
  if (const auto expires_at = credential.expires_at()) {
    record["expires_at"] = *expires_at;
  } else {
    record["expires_at"] = nullptr;
  }
  record["refreshes"] = refreshes(credential);
  if (agent) {
    record["agent_hint"] = *agent;
  } else {
    record["agent_hint"] = nullptr;
  }
  return record;
}

std::string status_text(const Credential& credential, std::string_view profile, std::string_view store,
                        std::uint64_t now) {
  const std::string scope = scope_text(credential);
  // Only the text passes the scopes through text::sanitize; the record keeps them as they are.
  const std::string access =
      scope.empty() ? std::string("everything this sign-in allows") : text::sanitize(scope, false).str();
  std::string ends;
  if (const auto expires_at = credential.expires_at()) {
    // Whole minutes, rounded down, and 0 once past: 3599 s left gives 59, and an expiry 10 s ago
    // gives 0 instead of wrapping the unsigned subtraction.
    const std::uint64_t minutes = *expires_at > now ? (*expires_at - now) / 60 : 0;
    ends = refreshes(credential) ? fmt::format("\nRenews by itself (this token: {} min left).", minutes)
                                 : fmt::format("\nEnds in {} min.", minutes);
  }
  // ends begins with a newline and stays empty without an expiry, so the text then has no expiry
  // line.
  return fmt::format("Signed in as {} to {} (profile {}).\nKept in: {}\nAccess: {}{}\n", who(credential.kind()),
                     credential.issuer().text(), profile, store, access, ends);
}

}  // namespace quenlor::cli::auth
