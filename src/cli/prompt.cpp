#include "cli/prompt.h"

#include <unistd.h>

#include <fmt/format.h>

#include "base/ascii.h"
#include "cli/writers.h"
#include "platform/terminal.h"
#include "unicode/white_space.h"

namespace quenlor::cli {

platform::Task<std::expected<std::string, Failure>> prompt_line(platform::Runtime& runtime,
                                                                std::string_view question, LineReader& in) {
  // Standard error is not buffered: the question is on the terminal once the write returns.
  print_prompt(fmt::format("{} ", question));
  auto line = co_await in.read_line(runtime);
  if (!line) co_return std::unexpected(Failure("CANCELLED", "Stopped: " + line.error().text()));
  if (!*line) co_return std::unexpected(Failure("CANCELLED", "Stopped: no answer."));
  std::string answer = std::move(**line);
  // The line feed of an answer typed at a terminal ends the question's line there; one read from
  // a pipe or a file shows nowhere.
  if (answer.ends_with('\n') && platform::is_terminal(in.fd())) prompt_answered();
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  co_return answer;
}

platform::Task<std::expected<bool, Failure>> confirm(platform::Runtime& runtime, std::string_view question,
                                                     LineReader& in) {
  auto answer = co_await prompt_line(runtime, fmt::format("{} [y/N]", question), in);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  const std::string_view word = unicode::trim(*answer);
  co_return base::equals_ignoring_ascii_case(word, "y") || base::equals_ignoring_ascii_case(word, "yes");
}

std::string prompt_hint(const Mode& mode, bool no_input_flag, bool at_terminals) {
  if (!at_terminals || !mode.agent || no_input_flag) return {};
  return fmt::format(
      " Prompts are off because {} looks like an agent ({}); a person here can add "
      "--interactive (or set QUENLOR_INTERACTIVE=1) to be asked.",
      *mode.agent, mode.agent_source);
}

std::string prompt_hint(const Invocation& invocation) {
  const bool at_terminals = platform::is_terminal(STDIN_FILENO) && platform::is_terminal(STDOUT_FILENO);
  return prompt_hint(invocation.mode, invocation.line.globals.no_input, at_terminals);
}

}  // namespace quenlor::cli
