// The text form of a failure, for a person at a terminal.

#include <fmt/format.h>

#include "output/error.h"
#include "output/text.h"

namespace quenlor {

namespace {

// Every value shown here goes through text::sanitize with false as the second argument, and each
// use reads the result through view().
text::Sanitized safe(std::string_view value) { return text::sanitize(value, false); }

// What the person can do next, by kind; empty for kinds without a hint.
std::string_view hint(ExitKind kind) {
  // Six kinds give a line and the other five give an empty view. The switch names every
  // enumerator, and the return after it covers a value cast outside them.
  switch (kind) {
    case ExitKind::usage: return "Run the command with `--help` to see what it takes.";
    case ExitKind::sign_in: return "Run `quenlor auth login`, then try again.";
    case ExitKind::denied: return "Ask a firm admin if you need access.";
    case ExitKind::conflict: return "Read the latest version, then try again.";
    case ExitKind::rate_limited: return "Wait a moment, then try again.";
    case ExitKind::unavailable: return "Check your connection, then try again.";
    case ExitKind::ok:
    case ExitKind::failure:
    case ExitKind::not_found:
    case ExitKind::pending_approval:
    case ExitKind::cancelled: return {};
  }
  return {};
}

}  // namespace

// The lines are built in a fixed order: the message, one indented line per field problem, the
// candidates block, then either a wait line or the kind's hint, then the request id. A retry_after
// of 12 prints "Try again in 12 s." in place of the hint.
std::string Failure::human() const {
  std::string out = fmt::format("error: {}\n", safe(message).view());
  for (const auto& field : fields) {
    // A field with an empty path prints as "input", so its line never opens with a bare colon.
    const std::string_view path = field.path.empty() ? std::string_view("input") : field.path;
    fmt::format_to(std::back_inserter(out), "  {}: {}\n", safe(path).view(), safe(field.message).view());
  }
  if (!candidates.empty()) {
    out += "  It could mean:\n";
    for (const auto& candidate : candidates) {
      fmt::format_to(std::back_inserter(out), "    {}  {}\n", safe(candidate.id).view(),
                     safe(candidate.label).view());
    }
  }
  if (retry_after) {
    fmt::format_to(std::back_inserter(out), "Try again in {} s.\n", *retry_after);
  } else if (const auto line = hint(kind); !line.empty()) {
    out += line;
    out += '\n';
  }
  if (request_id) fmt::format_to(std::back_inserter(out), "Request ID: {}\n", safe(*request_id).view());
  return out;
}

}  // namespace quenlor
