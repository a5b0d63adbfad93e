// The JSON form of a failure, written on standard error, and its text form, for a person at a
// terminal.

#include "output/failure_forms.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "output/text.h"

namespace quenlor {

namespace {

// path, code and message are always written, even when empty, and "allowed" is added only when
// there are allowed values. Texts stay raw here, and the JSON writer escapes them.
boost::json::value field_json(const FieldError& field) {
  boost::json::object object;
  object.emplace("path", field.path);
  object.emplace("code", field.code);
  object.emplace("message", field.message);
  if (!field.allowed.empty()) {
    object.emplace("allowed", boost::json::array(field.allowed.begin(), field.allowed.end()));
  }
  return object;
}

boost::json::value candidate_json(const Candidate& candidate) {
  return boost::json::object{{"id", candidate.id}, {"label", candidate.label}};
}

// Every text shown passes false to sanitize, and the result is read through view().
text::Sanitized safe(std::string_view value) { return text::sanitize(value, false); }

// What the person can do next, by kind; empty for kinds without a hint.
std::string_view hint(ExitKind kind) {
  // Six kinds give a line and the other five give an empty view. The return after the switch
  // covers a value outside the listed enumerators.
  switch (kind) {
    case ExitKind::usage:
      return "Run the command with `--help` to see what it takes.";
    case ExitKind::sign_in:
      return "Run `quenlor auth login`, then try again.";
    case ExitKind::denied:
      return "Ask a firm admin if you need access.";
    case ExitKind::conflict:
      return "Read the latest version, then try again.";
    case ExitKind::rate_limited:
      return "Wait a moment, then try again.";
    case ExitKind::unavailable:
      return "Check your connection, then try again.";
    case ExitKind::ok:
    case ExitKind::failure:
    case ExitKind::not_found:
    case ExitKind::pending_approval:
    case ExitKind::cancelled:
      return {};
  }
  return {};
}

}  // namespace

// Members are emplaced in a fixed order: code, message, exit_code, retryable, then retry_after,
// fields, candidates, request_id and docs_url. Each of the last five is left out when absent or
// empty. exit_code comes from error::exit_status for the kind.
boost::json::value failure_json(const Failure& failure) {
  boost::json::object error;
  error.emplace("code", failure.code);
  error.emplace("message", failure.message);
  error.emplace("exit_code", error::exit_status(failure.kind));
  error.emplace("retryable", failure.retryable);
  if (failure.retry_after) error.emplace("retry_after", *failure.retry_after);
  if (!failure.fields.empty()) {
    boost::json::array list;
    // The array is sized once for the known count before the records are pushed.
    list.reserve(failure.fields.size());
    for (const auto& field : failure.fields) list.push_back(field_json(field));
    error.emplace("fields", std::move(list));
  }
  if (!failure.candidates.empty()) {
    boost::json::array list;
    list.reserve(failure.candidates.size());
    for (const auto& candidate : failure.candidates) list.push_back(candidate_json(candidate));
    error.emplace("candidates", std::move(list));
  }
  if (failure.request_id) error.emplace("request_id", *failure.request_id);
  if (failure.docs_url) error.emplace("docs_url", *failure.docs_url);
  // The members are wrapped under a single "error" key, so the top level has exactly one member.
  return boost::json::object{{"error", std::move(error)}};
}

// Unlike the JSON form, every outside text passes through safe. code, exit_code, retryable and
// docs_url are not shown.
std::string failure_text(const Failure& failure) {
  std::string out = fmt::format("error: {}\n", safe(failure.message).view());
  for (const auto& field : failure.fields) {
    const std::string_view path = field.path.empty() ? std::string_view("input") : field.path;
    fmt::format_to(std::back_inserter(out), "  {}: {}\n", safe(path).view(), safe(field.message).view());
  }
  if (!failure.candidates.empty()) {
    out += "  It could mean:\n";
    for (const auto& candidate : failure.candidates) {
      fmt::format_to(std::back_inserter(out), "    {}  {}\n", safe(candidate.id).view(),
                     safe(candidate.label).view());
    }
  }
  // A known wait takes the hint's place. rate_limited with retry_after 12 prints "Try again in 12
  // s." and not "Wait a moment, then try again.".
  if (failure.retry_after) {
    fmt::format_to(std::back_inserter(out), "Try again in {} s.\n", *failure.retry_after);
  } else if (const auto line = hint(failure.kind); !line.empty()) {
    out += line;
    out += '\n';
  }
  // The request id line comes last, and only when an id is set.
  if (failure.request_id)
    fmt::format_to(std::back_inserter(out), "Request ID: {}\n", safe(*failure.request_id).view());
  return out;
}

}  // namespace quenlor
