// Prompts: reading answers from the shared standard input, yes-or-no questions, and the hint that
// explains why nothing was asked.

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "cli/prompt.h"
#include "standard_streams.h"
#include "platform/runtime.h"

namespace quenlor::cli {
namespace {

using test::Redirect;
using test::TextInput;

class Prompt : public ::testing::Test {
protected:
  std::expected<std::string, Failure> ask(std::string_view question, LineReader& in) {
    return runtime->run(prompt_line(*runtime, question, in));
  }
  std::expected<bool, Failure> ask_yes_or_no(std::string_view question, LineReader& in) {
    return runtime->run(confirm(*runtime, question, in));
  }

  std::unique_ptr<platform::Runtime> runtime = std::move(platform::Runtime::create().value());
};

TEST_F(Prompt, WritesTheQuestionAndReturnsTheLineWithoutItsEnd) {
  TextInput input("first\r\nsecond\n\n  third  \n\r\nlast");
  Redirect err(STDERR_FILENO);
  std::vector<std::string> answers;
  for (int i = 0; i < 6; ++i) answers.push_back(ask("name:", input).value());
  err.restore();
  EXPECT_EQ(answers, (std::vector<std::string>{"first", "second", "", "  third  ", "", "last"}))
      << "lines typed ahead answer the following prompts in order; blanks stay";
  EXPECT_EQ(err.text(), "name: name: name: name: name: name: ");
}

TEST_F(Prompt, NoAnswerOrUnreadableTextStopsTheCommand) {
  struct Case {
    std::string_view input;
    std::string_view message;
  };
  for (const Case& c :
       {Case{"", "Stopped: no answer."}, Case{"\xff\xfe\n", "Stopped: stream did not contain valid UTF-8"}}) {
    TextInput input(c.input);
    Redirect err(STDERR_FILENO);
    auto answer = ask("q", input);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, "CANCELLED");
    EXPECT_EQ(answer.error().message, c.message);
    EXPECT_EQ(answer.error().kind, ExitKind::cancelled);
  }
}

TEST_F(Prompt, AfterStandardInputWasReadWholeThereIsNoAnswer) {
  TextInput input("{\"a\": 1}\n");
  EXPECT_EQ(input.reader().read_all().value(), "{\"a\": 1}\n");
  Redirect err(STDERR_FILENO);
  auto answer = ask("q", input);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "Stopped: no answer.");
}

// A terminal's end of input (Ctrl-D) is over once read: what is typed after it would answer
// a prompt that asked again. The reader keeps the end for every later read.
TEST_F(Prompt, AtATerminalTheEndOfInputLastsForEveryLaterRead) {
  int person = -1, terminal = -1;
  ASSERT_EQ(::openpty(&person, &terminal, nullptr, nullptr, nullptr), 0);
  struct termios modes {};
  ::tcgetattr(terminal, &modes);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ::tcsetattr(terminal, TCSANOW, &modes);
  const std::string typed = "{\"a\": 1}\n\x04typed later\n";
  ASSERT_EQ(::write(person, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));

  LineReader in(terminal);
  EXPECT_EQ(in.read_all().value(), "{\"a\": 1}\n");
  Redirect err(STDERR_FILENO);
  for (int i = 0; i < 2; ++i) {
    auto answer = ask("q", in);
    ASSERT_FALSE(answer) << *answer;
    EXPECT_EQ(answer.error().message, "Stopped: no answer.");
  }
  EXPECT_EQ(in.read_all().value(), "");
  ::close(person);
  ::close(terminal);
}

// Reading all of standard input waits for its end; the interrupt ends that wait at once, whether
// the text is a secret (a token) or not.
TEST_F(Prompt, ReadingAllOfTheInputEndsWhenTheStopIsRaised) {
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  ASSERT_EQ(::write(stop[1], "!", 1), 1);
  for (const bool secret : {false, true}) {
    SCOPED_TRACE(secret ? "a secret" : "plain text");
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::write(input[1], "tok", 3), 3);
    // The end of input comes only if the read was not left: after ten seconds, or at once when it was.
    std::promise<void> read_ended;
    std::thread writer([&, done = read_ended.get_future()] {
      done.wait_for(std::chrono::seconds(10));
      ::close(input[1]);
    });
    LineReader in(input[0]);
    const platform::StopSignal raised(stop[0]);
    // The error number of the read, 0 when it ended with the input.
    const auto error_of = [](const auto& read) { return read ? 0 : read.error().os_code(); };
    const int error = secret ? error_of(in.read_all_secret(raised)) : error_of(in.read_all(raised));
    read_ended.set_value();
    writer.join();
    EXPECT_EQ(error, EINTR);
    ::close(input[0]);
  }
  ::close(stop[0]);
  ::close(stop[1]);
}

TEST_F(Prompt, OnlyYAndYesInAnyCaseAreAYes) {
  struct Case {
    std::string_view answer;
    bool yes;
  };
  for (const Case& c :
       {Case{"y", true}, Case{"Y", true}, Case{"  YES \t", true}, Case{"yEs", true}, Case{"ye", false},
        Case{"yes please", false}, Case{"", false}, Case{"n", false}, Case{"no", false}}) {
    TextInput input(std::string(c.answer) + "\n");
    Redirect err(STDERR_FILENO);
    EXPECT_EQ(ask_yes_or_no("Go ahead?", input).value(), c.yes) << c.answer;
    err.restore();
    EXPECT_EQ(err.text(), "Go ahead? [y/N] ");
  }
  TextInput none("");
  Redirect err(STDERR_FILENO);
  EXPECT_EQ(ask_yes_or_no("Go ahead?", none).error().message, "Stopped: no answer.");
}

TEST(PromptHint, OnlyForADetectedAgentAtTerminalsWithoutNoInput) {
  Mode agent;
  agent.agent = "claude-code";
  agent.agent_source = "CLAUDECODE";
  EXPECT_EQ(prompt_hint(agent, false, true),
            " Prompts are off because claude-code looks like an agent (CLAUDECODE); a person here "
            "can add --interactive (or set QUENLOR_INTERACTIVE=1) to be asked.");
  EXPECT_EQ(prompt_hint(agent, true, true), "") << "--no-input was given";
  EXPECT_EQ(prompt_hint(agent, false, false), "") << "output goes to a file";
  EXPECT_EQ(prompt_hint(Mode{}, false, true), "") << "no agent";
}

}  // namespace
}  // namespace quenlor::cli
