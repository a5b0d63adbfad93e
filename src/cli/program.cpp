#include "cli/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <variant>

#include <fmt/format.h>

#include "cli/dispatch.h"
#include "cli/help/complete.h"
#include "cli/interrupt.h"
#include "cli/writers.h"
#include "platform/runtime.h"
#include "unicode/utf8.h"

namespace quenlor::cli {

namespace {

// The failure road before a command line exists: the mode from a plain scan of the words.
ExitKind fail_early(std::span<const std::string> words, const Terminals& terminals, const Env& env,
                    const Failure& failure) {
  // Without flags the scan cannot fail.
  const Mode mode = resolve_mode(nullptr, words, terminals, env).value_or(Mode{});
  print_failure(mode.format, failure);
  return failure.kind;
}

// The output format of a run of `words`: the one its command line settles, else the plain
// scan's, as its own failure would be printed.
Format run_format(std::span<const std::string> words) {
  const Terminals terminals = Terminals::probe();
  const Env env = env_var;
  if (const auto line = main::parse_command_line(words)) {
    if (const auto mode = resolve_mode(&line->globals, words, terminals, env)) return mode->format;
  }
  return resolve_mode(nullptr, words, terminals, env).value_or(Mode{}).format;
}

// The end of a run that an exception escaped from: still one failure, in the run's format.
std::uint8_t stopped_unexpectedly(Format format, std::string_view what) {
  const Failure failure("PROTOCOL_ERROR", fmt::format("quenlor stopped on an unexpected error ({}).", what));
  print_failure(format, failure);
  return static_cast<std::uint8_t>(error::exit_status(failure.kind));
}

}  // namespace

void prepare_process() {
  std::signal(SIGPIPE, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is `fd` itself, since the ones below it are open by now.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened != fd) std::abort();
  }
}

std::string lossy_arg(const char* arg) { return unicode::lossy_utf8(arg); }

namespace main {

std::uint8_t main(std::span<char* const> args, const CommandHandlers& table) {
  std::vector<std::string> words;
  words.reserve(args.size());
  for (const char* arg : args) words.push_back(lossy_arg(arg));

  Format format = Mode{}.format;  // until the run's own is known
  try {
    if (!words.empty() && words.front() == "__complete") {
      const std::string answer = help::complete(std::span(words).subspan(1));
      (void)write_stdout(answer);
      return 0;
    }
    format = run_format(words);

    auto runtime = platform::Runtime::create();
    if (!runtime) {
      const std::string message = "quenlor couldn't start: " + runtime.error() + "\n";
      (void)platform::write_all(STDERR_FILENO, message);
      return 1;
    }
    const ExitKind kind = (*runtime)->run(run_command_line(**runtime, words, table));
    return static_cast<std::uint8_t>(error::exit_status(kind));
  } catch (const std::exception& e) {
    return stopped_unexpectedly(format, e.what());
  } catch (...) {
    return stopped_unexpectedly(format, "an exception of an unknown kind");
  }
}

platform::Task<ExitKind> run_command_line(platform::Runtime& runtime, std::vector<std::string> words,
                                          const CommandHandlers& table) {
  const RunStreams streams(runtime);
  const Terminals terminals = Terminals::probe();
  const Env env = env_var;
  auto line = parse_command_line(words);
  if (!line) co_return fail_early(words, terminals, env, line.error());

  auto mode = resolve_mode(&line->globals, words, terminals, env);
  if (!mode) co_return fail_early(words, terminals, env, mode.error());

  std::optional<std::string_view> fields;
  if (line->globals.fields) fields = *line->globals.fields;
  Output output = Output::create(*mode, fields, terminals, env);
  Invocation invocation{
      .line = std::move(*line),
      .settings = Settings::load(env),
      .mode = std::move(*mode),
      .output = std::move(output),
      .env = env,
      .runtime = runtime,
  };

  // The interrupt goes first, so that its listener is in place before the command starts.
  auto raced = co_await platform::race(runtime.interrupted(), dispatch(invocation, table));
  CommandResult result =
      raced.index() == 0 ? CommandResult(std::unexpected(Failure::stopped())) : std::move(std::get<1>(raced));
  // An interrupt that came while the command's thread was held and that no wait heard after it:
  // the command still ends as stopped.
  if (runtime.interrupt_heard()) result = std::unexpected(Failure::stopped());
  if (result) co_return *result;
  print_failure(invocation.output.mode.format, result.error());
  co_return result.error().kind;
}

}  // namespace main
}  // namespace quenlor::cli
