#pragma once
// Tests that run one command line through the dispatcher and the real handlers against the fake
// service: a service token in QUENLOR_TOKEN and --host pointing at the fake service, a settings
// folder of the test's own, and standard output and error captured.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/dispatch.h"
#include "command_inputs.h"
#include "fake_service.h"
#include "platform/runtime.h"
#include "standard_streams.h"
#include "temporary_folder.h"

namespace quenlor::test {

struct Ran {
  cli::CommandResult result;
  std::string out;
  std::string err;
};

class CommandTest : public ::testing::Test {
protected:
  CommandTest() : runtime_(platform::Runtime::create().value()) {}

  struct Options {
    Format format = Format::json;
    bool prompts = false;
    Vars env{{"QUENLOR_TOKEN", "tok-1"}};
    std::string_view config = "{}";  // config.json as the command starts
    std::string_view stdin_text{};   // standard input holds this while the command runs
    bool host = true;                // --host names the fake service
  };

  // Runs the words (the program's arguments) and returns the result with what was printed.
  Ran run(std::vector<std::string> words, Options options) {
    if (options.host) {
      words.push_back("--host");
      words.push_back(service.url());
    }
    auto line = cli::main::parse_command_line(words);
    EXPECT_TRUE(line) << (line ? "" : line.error().message);
    if (!line) return {std::unexpected(line.error()), "", ""};
    cli::Mode mode;
    mode.format = options.format;
    mode.prompts = options.prompts;
    cli::Output output;
    output.mode = mode;
    // What the run read at start-up is what the file holds.
    std::ofstream(dir_ / "config.json") << options.config;
    cli::Settings settings{dir_, parse(options.config).as_object()};
    invocation_ = std::make_unique<cli::Invocation>(
        cli::Invocation{std::move(*line), std::move(settings), mode, output, env_of(options.env), *runtime_});
    TextInput input(options.stdin_text);
    Redirect in(STDIN_FILENO, ::dup(input.fd()));
    Redirect out(STDOUT_FILENO);
    Redirect err(STDERR_FILENO);
    cli::CommandResult result = runtime_->run(cli::main::dispatch(*invocation_));
    out.restore();
    err.restore();
    return {std::move(result), out.text(), err.text()};
  }
  Ran run(std::vector<std::string> words) { return run(std::move(words), Options{}); }

  // The settings document after the command.
  const boost::json::object& settings() const { return invocation_->settings.doc; }
  const std::filesystem::path& dir() const { return dir_; }

  FakeService service;
  std::unique_ptr<platform::Runtime> runtime_;
  TemporaryFolder folder_;
  const std::filesystem::path& dir_ = folder_.path();
  std::unique_ptr<cli::Invocation> invocation_;
};

}  // namespace quenlor::test
