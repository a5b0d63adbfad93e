/*
 * Runs `api <method> <path>` in this order: check the method, normalise and check the path, read
 * --args, then fold each --field into query pairs or body members. An executor is opened, and one
 * REST call sent, only after every one of these checks has passed. The answer is printed as a
 * record.
 */
#include "cli/api/api.h"

#include <array>

#include <fmt/format.h>

#include "base/ascii.h"
#include "cli/input_reads.h"
#include "cli/help/finished.h"
#include "cli/open.h"
#include "cli/standard_input.h"
#include "cli/writers.h"
#include "json/parse.h"
#include "net/rest/rest.h"

namespace quenlor::cli::api {

namespace {

constexpr std::array<std::string_view, 5> methods{"GET", "POST", "PUT", "PATCH", "DELETE"};

// Upper-cases the word before comparing, so "get" passes and is returned as "GET". Any other word
// fails with a message that lists the five methods.
std::expected<std::string, Failure> method_of(std::string_view word) {
  std::string method = base::ascii_upper(word);
  for (std::string_view known : methods) {
    if (method == known) return method;
  }
  return std::unexpected(
      Failure("INVALID_INPUT", fmt::format("The method is one of {}.", fmt::join(methods, ", "))));
}

// The path below /api/v1: "/api/v1/clients" and "/clients" are the same call.
std::expected<std::string, Failure> path_of(std::string_view word) {
  std::string_view path = word;
  // Strips the prefix only when at least 7 characters are present. "/api/v1/clients" becomes
  // "/clients", while "/api/v1" alone becomes "", which then fails the leading-slash test.
  if (path.size() > 6 && path.starts_with("/api/v1")) path.remove_prefix(7);
  bool valid = path.starts_with('/') && path.find("://") == std::string_view::npos;
  // Checks each slash-separated segment, and a segment of exactly ".." invalidates the path:
  // "/a/.." splits into "a" and "..". When the earlier test already failed, the loop body never
  // runs.
  for (std::string_view rest = path.substr(valid ? 1 : path.size()); valid;) {
    const std::size_t slash = rest.find('/');
    valid = rest.substr(0, slash) != "..";
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (!valid) return std::unexpected(Failure("INVALID_INPUT", "The path is an /api/v1 path such as /clients."));

  // Leading slashes are dropped before matching, so "//terminal/step-ups" is refused too. The
  // match is a case-insensitive prefix, so "/Terminal/Step-Ups/x" is also refused.
  std::string_view resource = path;
  while (resource.starts_with('/')) resource.remove_prefix(1);
  constexpr std::string_view step_ups = "terminal/step-ups";
  if (resource.size() >= step_ups.size() &&
      base::equals_ignoring_ascii_case(resource.substr(0, step_ups.size()), step_ups)) {
    return std::unexpected(
        Failure("INVALID_INPUT",
                "Step-ups aren't available through `quenlor api`: `approvals approve` and `op run` ask "
                "for one when Quenlor needs it."));
  }
  return std::string(path);
}

// The body given by --args: its own text, or standard input for "-".
std::expected<std::optional<boost::json::value>, Failure> args_body(const Invocation& invocation) {
  // No --args is not an error: the body stays empty unless --field pairs create one later.
  const auto args = flag_value(invocation.line.flags, "args");
  if (!args) return std::nullopt;
  std::string text(*args);
  if (text == "-") {
    auto read = stdin_read_failure(standard_input().read_all(invocation.runtime.interrupt_stop()));
    if (!read) return std::unexpected(std::move(read.error()));
    text = std::move(*read);
  }
  auto parsed = json::parse(text);
  // A parse failure and a non-object value such as [1] give the same message.
  if (!parsed || !parsed->is_object()) {
    return std::unexpected(Failure("INVALID_INPUT", "--args is a JSON object."));
  }
  return std::move(*parsed);
}

}  // namespace

platform::Task<CommandResult> call(Invocation& invocation) {
  const std::vector<std::string>& words = invocation.line.positionals;
  // Names every missing word: with none it asks for "method, path", with one only for "path".
  if (words.size() < 2) {
    std::vector<std::string_view> missing;
    if (words.empty()) missing.push_back("method");
    missing.push_back("path");
    co_return std::unexpected(Failure::missing_inputs("api", missing));
  }
  auto method = method_of(words[0]);
  if (!method) co_return std::unexpected(std::move(method.error()));
  auto path = path_of(words[1]);
  if (!path) co_return std::unexpected(std::move(path.error()));
  auto body = args_body(invocation);
  if (!body) co_return std::unexpected(std::move(body.error()));

  const bool in_query = *method == "GET" || *method == "DELETE";
  std::vector<net::NameValue> query;
  for (std::string_view pair : field_values(invocation.line.flags)) {
    const std::size_t equals = pair.find('=');
    // Splits at the first "=", so "q=harbor=1" gives name "q" and value "harbor=1".
    if (equals == std::string_view::npos) {
      co_return std::unexpected(Failure("INVALID_INPUT", fmt::format("--field takes name=value, not {}.", pair)));
    }
    const std::string_view name = pair.substr(0, equals);
    const std::string_view text = pair.substr(equals + 1);
    if (in_query) {
      query.emplace_back(name, text);
      continue;
    }
    // A value that parses as JSON keeps its type (5, true, [1, 2], "\"5\"" becomes "5"). Anything
    // else is sent as a string. A body is created here when --args gave none. A name already in
    // --args is replaced.
    auto parsed = json::parse(text);
    if (!*body) *body = boost::json::object();
    (*body)->as_object().insert_or_assign(
        name, parsed ? std::move(*parsed) : boost::json::value(boost::json::string(text)));
  }

  auto executor = open_executor(invocation);
  if (!executor) co_return std::unexpected(std::move(executor.error()));
  // Sends no extra headers. The body is empty unless --args or a body field supplied one.
  auto answer = co_await net::rest::call_path((*executor)->transport(), *method, *path, query, {}, *body);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  co_return help::finished(emit_result(invocation.output, Payload::record(*answer)));
}

}  // namespace quenlor::cli::api
