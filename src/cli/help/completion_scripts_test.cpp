/*
 * Checks each shell's script by exact byte length, first line and a single trailing newline, and
 * that it calls `quenlor __complete`. Also checks that only exact lower-case shell names are
 * accepted.
 */
#include "cli/help/completion_scripts.h"

#include <gtest/gtest.h>

namespace quenlor::cli::help {
namespace {

// The byte counts pin each whole script, so any edit to a script means updating its count here.
TEST(CompletionScripts, EachShellHasItsScriptOfFixedLength) {
  struct Case {
    const char* shell;
    std::size_t bytes;
    const char* first_line;
  };
  const Case cases[] = {
      {"bash", 237, "# quenlor completion for bash. Add to ~/.bashrc: eval \"$(quenlor completions bash)\"\n"},
      {"zsh", 251, "#compdef quenlor\n"},
      {"fish", 203,
       "# quenlor completion for fish: quenlor completions fish > ~/.config/fish/completions/quenlor.fish\n"},
      {"powershell", 542,
       "# quenlor completion for PowerShell. Add to $PROFILE: quenlor completions powershell | Out-String | "
       "Invoke-Expression\n"},
  };
  for (const auto& c : cases) {
    const auto script = completion_script(c.shell);
    ASSERT_TRUE(script) << c.shell;
    EXPECT_EQ(script->size(), c.bytes) << c.shell;
    EXPECT_TRUE(script->starts_with(c.first_line)) << c.shell;
    EXPECT_TRUE(script->ends_with("\n")) << c.shell;
    EXPECT_FALSE(script->ends_with("\n\n")) << c.shell;
    EXPECT_NE(script->find("quenlor __complete"), std::string_view::npos) << c.shell;
  }
}

TEST(CompletionScripts, OnlyExactLowerCaseNames) {
  // The names tested include an empty name and a name with a trailing blank.
  for (const char* shell : {"Bash", "sh", "", "powershell ", "ZSH"}) {
    EXPECT_FALSE(completion_script(shell)) << shell;
  }
}

}  // namespace
}  // namespace quenlor::cli::help
