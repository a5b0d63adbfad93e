// The program's entry: a run that an exception escapes from still ends with one failure in the
// run's output mode, never with std::terminate.

#include <pty.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/program.h"
#include "cli/writers.h"
#include "standard_streams.h"

namespace quenlor::cli {
namespace {

using test::Redirect;

platform::Task<CommandResult> throws_a_standard_exception(Invocation&) {
  throw std::length_error("basic_string::_M_create");
  co_return ExitKind::ok;
}

platform::Task<CommandResult> throws_something_else(Invocation&) {
  throw 7;
  co_return ExitKind::ok;
}

platform::Task<CommandResult> asks_and_ends(Invocation&) {
  print_prompt("taskId: ");
  co_return ExitKind::ok;
}

platform::Task<CommandResult> fails(Invocation&) { co_return std::unexpected(Failure("CONFLICT", "Stale.")); }

struct Ended {
  int status;
  std::string out;
  std::string err;
};

// Runs the program's entry on `words` with standard error on a terminal (a pseudo-terminal) or
// on a file.
Ended run_main(std::vector<std::string> words, const CommandHandlers& table, bool stderr_terminal) {
  std::vector<char*> args;
  for (std::string& word : words) args.push_back(word.data());
  int terminal = -1;
  int screen = -1;
  if (stderr_terminal) {
    EXPECT_EQ(::openpty(&terminal, &screen, nullptr, nullptr, nullptr), 0);
  }
  Redirect out(STDOUT_FILENO);
  std::optional<Redirect> err;
  if (stderr_terminal) {
    err.emplace(STDERR_FILENO, screen);
  } else {
    err.emplace(STDERR_FILENO);
  }
  const int status = main::main(args, table);
  err->restore();
  out.restore();
  Ended ended{status, out.text(), ""};
  if (!stderr_terminal) {
    ended.err = err->text();
    return ended;
  }
  err.reset();  // closes the terminal's far end, so reading its near end stops at what was shown
  char buffer[4096];
  for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;)
    ended.err.append(buffer, static_cast<std::size_t>(n));
  ::close(terminal);
  return ended;
}

TEST(Run, AnEscapingExceptionEndsTheRunWithAFailureInItsOutputMode) {
  CommandHandlers table = handlers();
  table.builtin = [](Builtin builtin) -> Handler {
    if (builtin == Builtin::auth_status) return throws_a_standard_exception;
    if (builtin == Builtin::auth_logout) return throws_something_else;
    return builtin_handler(builtin);
  };
  const std::string standard = "quenlor stopped on an unexpected error (basic_string::_M_create).";
  const std::string unknown = "quenlor stopped on an unexpected error (an exception of an unknown kind).";
  const auto as_json = [](const std::string& message) {
    return "{\"error\":{\"code\":\"PROTOCOL_ERROR\",\"message\":\"" + message +
           "\",\"exit_code\":1,\"retryable\":false}}\n";
  };
  // A terminal shows a line feed as a carriage return and a line feed.
  const auto on_terminal = [](std::string text) { return text.insert(text.size() - 1, "\r"); };
  struct Case {
    std::vector<std::string> words;
    bool stderr_terminal;
    std::string err;
  };
  const Case cases[] = {
      {{"auth", "status", "--json"}, false, as_json(standard)},
      {{"auth", "logout"}, false, as_json(unknown)},
      // On a terminal, as the run's own failure would be: text for a table, else JSON, also when
      // the format is given as a separate word.
      {{"auth", "logout", "--output", "table"}, true, on_terminal("error: " + unknown + "\n")},
      {{"auth", "status", "--output", "json"}, true, on_terminal(as_json(standard))},
  };
  for (const Case& c : cases) {
    const Ended ended = run_main(c.words, table, c.stderr_terminal);
    EXPECT_EQ(ended.status, 1) << c.words.back();
    EXPECT_EQ(ended.out, "") << c.words.back();
    EXPECT_EQ(ended.err, c.err) << c.words.back();
  }
}

// A prompt's question that an earlier run in the process left on its line is that run's, not the
// next one's: the next run's failure starts where it stands, with no line ended first.
TEST(Run, APromptLeftOpenIsForgottenWithItsRun) {
  CommandHandlers table = handlers();
  table.builtin = [](Builtin builtin) -> Handler {
    if (builtin == Builtin::auth_status) return asks_and_ends;
    if (builtin == Builtin::auth_logout) return fails;
    return builtin_handler(builtin);
  };
  const Ended asked = run_main({"auth", "status"}, table, true);
  EXPECT_EQ(asked.err, "taskId: ");
  const Ended next = run_main({"auth", "logout", "--output", "table"}, table, true);
  EXPECT_TRUE(next.err.starts_with("error: Stale.\r\n")) << next.err;
}

}  // namespace
}  // namespace quenlor::cli
