// The argument parser, the completion of a command line, and the dispatcher with the handlers of
// the commands that reach no service and write nothing (help, version, the catalog's lists,
// descriptions and schemas, completion scripts). Each input is the argument words, separated by
// NUL bytes.
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "cli/help/complete.h"
#include "cli/mode.h"
#include "harness.h"
#include "output/failure_forms.h"
#include "platform/runtime.h"
#include "unicode/utf8.h"

namespace quenlor::fuzz {

namespace {

std::vector<std::string> words_of(std::string_view input) {
  std::vector<std::string> words;
  if (input.empty()) return words;
  while (true) {
    const std::size_t end = input.find('\0');
    words.push_back(unicode::lossy_utf8(input.substr(0, end)));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  return words;
}

// Stands in for every command that could reach a service or write a file.
platform::Task<cli::CommandResult> not_run(cli::Invocation&) {
  co_return std::unexpected(Failure("PROTOCOL_ERROR", "Not run while fuzzing."));
}

platform::Task<cli::CommandResult> operation_not_run(cli::Invocation&, std::vector<std::string>,
                                                     std::vector<std::string>, ops::SharedOperation) {
  co_return std::unexpected(Failure("PROTOCOL_ERROR", "Not run while fuzzing."));
}

cli::Handler offline_builtin(cli::Builtin builtin) {
  switch (builtin) {
    case cli::Builtin::op_list:
    case cli::Builtin::op_describe:
    case cli::Builtin::schema:
    case cli::Builtin::completions:
      return cli::builtin_handler(builtin);
    default:
      return not_run;
  }
}

// The program's handlers, less every one that could reach a service or write a file.
cli::CommandHandlers offline_handlers() {
  cli::CommandHandlers offline = cli::handlers();
  offline.run_operation = operation_not_run;
  offline.builtin = offline_builtin;
  return offline;
}

// What the commands print goes nowhere; standard error stays, for the sanitizers' reports.
void silence_standard_output() {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  check(null >= 0 && ::dup2(null, STDOUT_FILENO) == STDOUT_FILENO, "standard output goes to /dev/null");
  ::close(null);
}

}  // namespace

void read_one(std::string_view input) {
  static const bool silenced = (silence_standard_output(), true);
  static const std::unique_ptr<platform::Runtime> runtime = platform::Runtime::create().value();
  static const cli::CommandHandlers table = offline_handlers();
  (void)silenced;

  const std::vector<std::string> words = words_of(input);
  (void)cli::help::complete(words);

  auto line = cli::main::parse_command_line(words);
  if (!line) return;
  const cli::Terminals terminals{};
  const cli::Env env = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  auto mode = cli::resolve_mode(&line->globals, words, terminals, env);
  if (!mode) return;
  std::optional<std::string_view> fields;
  if (line->globals.fields) fields = *line->globals.fields;
  cli::Output output = cli::Output::create(*mode, fields, terminals, env);
  cli::Invocation invocation{
      .line = std::move(*line),
      .settings = cli::Settings{.dir = "/nonexistent/quenlor-fuzz", .doc = {}},
      .mode = std::move(*mode),
      .output = std::move(output),
      .env = env,
      .runtime = *runtime,
  };
  const cli::CommandResult result = runtime->run(cli::main::dispatch(invocation, table));
  if (!result) (void)failure_text(result.error());
}

}  // namespace quenlor::fuzz
