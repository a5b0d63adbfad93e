#pragma once
// The fixture of the approval commands' tests: the executor's fixture (a fake service, a clock
// that reads a set time and a sleeper that records each wait) and invocations of the program's
// command lines whose standard error is captured.

#include <memory>
#include <string_view>

#include "cli/invocation.h"
#include "command_inputs.h"
#include "executor_fixture.h"

namespace quenlor::test {

class ApprovalsTest : public ExecutorTest {
protected:
  // The invocation of `words` (the program's arguments) with this output format and environment.
  cli::Invocation& invocation(std::string_view words, Format format = Format::json, Vars vars = {}) {
    auto line = cli::main::parse_command_line(split(words));
    EXPECT_TRUE(line) << words;
    cli::Output output;
    output.mode.format = format;
    cli::Settings settings;
    settings.dir = "/nonexistent/quenlor-settings";
    run_.reset(new cli::Invocation{std::move(*line), std::move(settings), output.mode, output,
                                   env_of(std::move(vars)), *runtime});
    return *run_;
  }

  std::unique_ptr<cli::Invocation> run_;
};

}  // namespace quenlor::test
