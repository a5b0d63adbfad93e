/*
 * Builds approval-request paths, validates ids, and refuses agent sign-ins. The approval commands
 * call `check_id` before using an id in a path, and `require_person` before sending anything.
 */
#include "cli/approvals/approval_id.h"

#include <fmt/format.h>

#include "base/number_text.h"
#include "output/text.h"

namespace quenlor::cli::approvals {

namespace {

constexpr std::size_t longest_id = 64;

// ASCII only: ".", "/", spaces and UTF-8 bytes such as those of "é" all fail, so an id can't add
// path segments.
bool is_id_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || base::is_digit(c) || c == '-' || c == '_';
}

}  // namespace

std::string request_path(std::string_view id) { return fmt::format("{}/{}", requests_path, id); }

std::expected<std::string_view, Failure> check_id(std::string_view id) {
  // An empty id, or one longer than 64 characters, fails even when every character is allowed.
  bool valid = !id.empty() && id.size() <= longest_id;
  for (const char c : id) valid = valid && is_id_character(c);
  if (valid) return id;
  return std::unexpected(Failure("INVALID_INPUT", fmt::format("{} isn't an approval id.", text::debug_quote(id))));
}

Failure agent_refused() {
  return Failure("APPROVAL_UNAVAILABLE",
                 "An agent can't see or decide approval requests. A person approves at the "
                 "request's approve_url, or in Quenlor under Agents \u203a Needs review. To wait "
                 "for their decision, run `quenlor approvals wait <approval_id>`.");
}

std::expected<void, Failure> require_person(const net::Executor& executor) {
  // Only the REST channel passes; every other channel gets `agent_refused`.
  if (executor.transport().session().channel() == Channel::rest) return {};
  return std::unexpected(agent_refused());
}

}  // namespace quenlor::cli::approvals
