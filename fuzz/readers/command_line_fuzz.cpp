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

// The program's handlers, less every one that could reach a service or write a file.
cli::CommandHandlers offline_handlers() {
  const cli::CommandHandlers& all = cli::handlers();
  cli::CommandHandlers offline;
  offline.help = all.help;
  offline.unknown_command = all.unknown_command;
  offline.find_operation = all.find_operation;
  for (const cli::Builtin builtin : {cli::Builtin::op_list, cli::Builtin::op_describe,
                                     cli::Builtin::schema, cli::Builtin::completions}) {
    const auto at = static_cast<std::size_t>(builtin);
    offline.builtin[at] = all.builtin[at];
  }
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
