// The dispatcher's order of checks and routing, and the completion answer.

#include <chrono>
#include <csignal>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/dispatch.h"
#include "cli/program.h"
#include "command_inputs.h"
#include "standard_streams.h"
#include "expected_failure.h"
#include "ops/registry.h"
#include "platform/runtime.h"

namespace quenlor::cli {
namespace {

using test::Redirect;
using test::split;

// What the fake handlers saw.
struct Seen {
  std::string what;
  std::vector<std::string> words;
  std::vector<std::string> fields;
};
// Each fake handler overwrites this, and the fixture clears it before every dispatch, so an empty
// `what` afterwards means that no fake handler was reached.
Seen seen;

// Stands in for the help handler and records the topic words it was handed.
platform::Task<CommandResult> fake_help(Invocation&, std::vector<std::string> words) {
  seen = {"help", std::move(words), {}};
  co_return ExitKind::ok;
}
// Returns pending_approval rather than ok so a test can tell from the result alone that the
// operation path was taken; it records the operation id, the words and the positional field names.
platform::Task<CommandResult> fake_run(Invocation&, std::vector<std::string> fields,
                                       std::vector<std::string> words, ops::SharedOperation operation) {
  seen = {"run " + operation->id, std::move(words), std::move(fields)};
  co_return ExitKind::pending_approval;
}
// Looks the id up in the built-in registry, so real ids such as clients.getClient resolve; any
// other id gets a NOT_FOUND failure.
std::expected<ops::SharedOperation, Failure> fake_find(std::string_view id) {
  if (auto op = ops::Registry::builtin().get(id)) return op;
  return std::unexpected(Failure("NOT_FOUND", "no such operation"));
}
// Records the positionals that the dispatcher left on the parsed line.
platform::Task<CommandResult> fake_status(Invocation& invocation) {
  seen = {"auth status", invocation.line.positionals, {}};
  co_return ExitKind::ok;
}
platform::Task<CommandResult> fake_wait(Invocation& invocation) {
  seen = {"approvals wait", invocation.line.positionals, {}};
  co_return ExitKind::ok;
}

// Replaces only auth_status and approvals_wait; every other built-in falls through to the real
// `builtin_handler`, so `approvals get` reaches the real handler.
Handler fake_builtin(Builtin builtin) {
  if (builtin == Builtin::auth_status) return fake_status;
  if (builtin == Builtin::approvals_wait) return fake_wait;
  return builtin_handler(builtin);
}

// Starts from a copy of the program's table, so `unknown_command` keeps the real handler and only
// the four members set here are fakes.
CommandHandlers fakes() {
  CommandHandlers t = handlers();
  t.help = fake_help;
  t.find_operation = fake_find;
  t.run_operation = fake_run;
  t.builtin = fake_builtin;
  return t;
}

class Dispatch : public ::testing::Test {
protected:
  // `value()` throws if the runtime cannot be created, which fails the test before any dispatch.
  Dispatch() : runtime_(platform::Runtime::create().value()) {}

  // Parses the text, runs the dispatcher with JSON output, default settings and an environment in
  // which every variable is unset, and keeps what it wrote to stdout in `printed_`.
  CommandResult dispatch(std::string_view text, const CommandHandlers& table) {
    seen = {};
    auto line = main::parse_command_line(split(text));
    EXPECT_TRUE(line) << text;
    Output output;
    output.mode.format = Format::json;
    Invocation invocation{std::move(*line),
                          Settings{},
                          output.mode,
                          output,
                          [](std::string_view) { return std::optional<std::string>(); },
                          *runtime_};
    Redirect out(STDOUT_FILENO);
    CommandResult result = runtime_->run(main::dispatch(invocation, table));
    // Standard output is restored before its text is read, so the capture holds only what the
    // dispatch printed.
    out.restore();
    printed_ = out.text();
    return result;
  }
  CommandResult dispatch(std::string_view text) { return dispatch(text, fakes()); }

  std::unique_ptr<platform::Runtime> runtime_;
  std::string printed_;
};

// The version check comes before help, before the unknown-flag check and before routing to `op
// run`; the record is JSON because the fixture sets that format, and no handler runs.
TEST_F(Dispatch, VersionComesFirst) {
  for (std::string_view text :
       {"--version", "version", "op run --version", "help --version", "version --help", "version --bogus"}) {
    EXPECT_EQ(dispatch(text), ExitKind::ok) << text;
    EXPECT_EQ(printed_, "{\"name\":\"quenlor\",\"version\":\"0.1.0\"}\n") << text;
    EXPECT_EQ(seen.what, "") << text;
  }
}

// An empty line asks for the top-level help. With `--help`, the topic is the command's own words:
// the trailing positional `x` and the unknown `--bogus` are dropped. Words that name nothing are
// passed to help unchanged.
TEST_F(Dispatch, HelpTopics) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases{
      {"", {}},
      {"--help", {}},
      {"help", {}},
      {"help op run", {"op", "run"}},
      {"approvals wait x --help", {"approvals", "wait"}},
      {"approvals list --bogus --help", {"approvals", "list"}},
      {"auth", {"auth"}},
      {"nothing here --help", {"nothing", "here"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dispatch(c.text), ExitKind::ok) << c.text;
    EXPECT_EQ(seen.what, "help") << c.text;
    EXPECT_EQ(seen.words, c.words) << c.text;
  }
}

// A known group followed by an unknown word is a usage failure. An unknown flag on a built-in
// command fails before its handler runs.
TEST_F(Dispatch, UnknownCommandsAndFlags) {
  auto failure = dispatch("auth frobnicate");
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.error().code, "UNKNOWN_COMMAND");
  EXPECT_EQ(failure.error().kind, ExitKind::usage);
  EXPECT_TRUE(failure.error().message.starts_with("Unknown command `quenlor auth frobnicate`."))
      << failure.error().message;

  failure = dispatch("approvals list --bogus");
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.error().code, "UNKNOWN_FLAG");
  EXPECT_EQ(seen.what, "");
}

// `op run` needs an id, and an id the finder lacks ends with not_found. A shortcut command hands
// its words to the runner along with the field names they fill; `--bogus 1` does not stop it with
// UNKNOWN_FLAG, unlike `approvals list --bogus`.
TEST_F(Dispatch, OperationsAndShortcutCommands) {
  auto failure = dispatch("op run");
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.error().message, "op run needs operation_id.");
  EXPECT_EQ(failure.error().kind, ExitKind::usage);

  failure = dispatch("op run no.such");
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.error().kind, ExitKind::not_found);

  EXPECT_EQ(dispatch("op run clients.getClient abc def"), ExitKind::pending_approval);
  EXPECT_EQ(seen.what, "run clients.getClient");
  EXPECT_EQ(seen.words, (std::vector<std::string>{"abc", "def"}));
  EXPECT_TRUE(seen.fields.empty());

  EXPECT_EQ(dispatch("contacts get c1 c2 --bogus 1"), ExitKind::pending_approval);
  EXPECT_EQ(seen.what, "run clients.getContact");
  EXPECT_EQ(seen.words, (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(seen.fields, (std::vector<std::string>{"clientId", "contactId"}));
}

TEST_F(Dispatch, BuiltInHandlers) {
  EXPECT_EQ(dispatch("auth status"), ExitKind::ok);
  EXPECT_EQ(seen.what, "auth status");

  // `fake_wait` never fails, so this missing-input failure is raised before the handler is
  // reached.
  auto failure = dispatch("approvals wait");
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.error().message, "approvals wait needs approval_id.");
  EXPECT_EQ(dispatch("approvals wait ap_1"), ExitKind::ok);
  EXPECT_EQ(seen.words, std::vector<std::string>{"ap_1"});

  failure = dispatch("approvals get");
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.error().message, "approvals get needs approval_id.");
}

// `builtin_handler` gives none for exactly help, version and op run, and a handler for every other
// built-in in the command table.
TEST(BuiltinHandler, EveryBuiltInCommandButTheDispatchersOwnHasOne) {
  for (const CommandSpec& command : command_table()) {
    const std::optional<Builtin> builtin = command.action.builtin();
    if (!builtin) continue;
    const bool dispatchers_own =
        builtin == Builtin::help || builtin == Builtin::version || builtin == Builtin::op_run;
    EXPECT_EQ(builtin_handler(*builtin) == nullptr, dispatchers_own) << command.name;
  }
}

// Raises SIGINT and then sleeps for an hour; the test expects a cancelled run with `seen` still
// empty, so the sleep never finishes and the line after it never runs.
platform::Task<CommandResult> interrupted_while_waiting(Invocation& invocation) {
  std::raise(SIGINT);
  co_await invocation.runtime.sleep(std::chrono::hours(1));
  seen = {"woke up", {}, {}};
  co_return ExitKind::ok;
}

platform::Task<CommandResult> fails(Invocation&) {
  co_return std::unexpected(test::expected_failure("CONFLICT", "Stale.", ExitKind::conflict, false));
}

TEST_F(Dispatch, TheRunPrintsItsFailureOnceAndStopsOnTheInterrupt) {
  CommandHandlers table = fakes();
  // A lambda that captures nothing converts to the plain function pointer the table holds.
  table.builtin = [](Builtin builtin) -> Handler {
    if (builtin == Builtin::auth_status) return interrupted_while_waiting;
    if (builtin == Builtin::auth_logout) return fails;
    return fake_builtin(builtin);
  };
  auto run = [&](std::string_view text) {
    seen = {};
    Redirect err(STDERR_FILENO);
    // Runs the whole command line, parsing included, and captures stderr, where the failure record
    // is written.
    const ExitKind kind = runtime_->run(main::run_command_line(*runtime_, split(text), table));
    err.restore();
    return std::pair{kind, err.text()};
  };
  EXPECT_EQ(
      run("auth status --json"),
      std::pair(ExitKind::cancelled, std::string("{\"error\":{\"code\":\"CANCELLED\",\"message\":\"Stopped.\","
                                                 "\"exit_code\":130,\"retryable\":false}}\n")));
  EXPECT_EQ(seen.what, "") << "the command's work was dropped";
  // Cancellation maps to exit status 130, the same number as `exit_code` in the printed record.
  EXPECT_EQ(error::exit_status(ExitKind::cancelled), 130);

  EXPECT_EQ(run("auth logout"),
            std::pair(ExitKind::conflict, std::string("{\"error\":{\"code\":\"CONFLICT\",\"message\":\"Stale.\","
                                                      "\"exit_code\":6,\"retryable\":false}}\n")));
  // Here the unknown flag is reported by the full run, with the code, message and exit status 2 in
  // a single record.
  EXPECT_EQ(
      run("auth status --bogus"),
      std::pair(
          ExitKind::usage,
          std::string("{\"error\":{\"code\":\"UNKNOWN_FLAG\",\"message\":\"`quenlor auth status` has no flag "
                      "--bogus. See `quenlor auth status --help`.\",\"exit_code\":2,\"retryable\":false}}\n")));
  // The same runtime still completes a later run with ok after the interrupt.
  EXPECT_EQ(run("approvals wait ap_1").first, ExitKind::ok);
}

// A shortcut command resolves to its registry operation and `op run` resolves to none. A command
// bound to an id the registry lacks also yields none, which `bound_operation` turns into a usage
// failure.
TEST(AliasOperation, BoundOrMissing) {
  EXPECT_EQ(alias_operation(*find_command("clients list"))->id, "clients.listClients");
  EXPECT_EQ(alias_operation(*find_command("op run")), nullptr);
  const CommandSpec gone("x y", "", {}, {}, CommandAction::run_operation("no.such"));
  auto bound = bound_operation(alias_operation(gone));
  ASSERT_FALSE(bound);
  EXPECT_EQ(bound.error().code, "UNKNOWN_COMMAND");
  EXPECT_EQ(bound.error().message, "This command's operation is missing.");
  EXPECT_EQ(bound.error().kind, ExitKind::usage);
}

}  // namespace
}  // namespace quenlor::cli
