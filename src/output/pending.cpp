/*
 * Gives a pending approval its two forms. to_json copies the fields raw for the JSON writer, turns
 * fresh_sign_in into the "ceremony" word, and adds approve_url, expires_at and reasons only when
 * present. human sanitizes each service value, picks its opening sentence by fresh_sign_in, and
 * never lists reasons.
 */
#include "output/pending.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "output/text.h"

namespace quenlor {

boost::json::value PendingApproval::to_json() const {
  boost::json::object object;
  object.emplace("status", status);
  object.emplace("approval_id", approval_id);
  object.emplace("operation_id", operation_id);
  object.emplace("ceremony", fresh_sign_in ? "fresh_sign_in" : "confirm");
  if (approve_url) object.emplace("approve_url", *approve_url);
  if (expires_at) object.emplace("expires_at", *expires_at);
  if (!reasons.empty()) object.emplace("reasons", boost::json::array(reasons.begin(), reasons.end()));
  return object;
}

std::string PendingApproval::human() const {
  const auto safe = [](std::string_view value) { return text::sanitize(value, false); };
  // The sanitized id is made once and printed twice: on the id line and in the wait command.
  const auto id = safe(approval_id);
  std::string out = fmt::format(
      "Sent for approval. Nothing has changed yet: it runs when {}.\n",
      fresh_sign_in ? "a person signs in to Quenlor again and approves it" : "a person in Quenlor approves it");
  fmt::format_to(std::back_inserter(out), "Approval ID: {}\n", id.view());
  if (approve_url) fmt::format_to(std::back_inserter(out), "Approve at: {}\n", safe(*approve_url).view());
  if (expires_at) fmt::format_to(std::back_inserter(out), "Expires: {}\n", safe(*expires_at).view());
  fmt::format_to(std::back_inserter(out), "Wait for it with: quenlor approvals wait {}\n", id.view());
  return out;
}

}  // namespace quenlor
