// Completion as a user's shell does it: bash, zsh and fish each load the script that
// `quenlor completions <shell>` prints and complete a typed line, the script calling the built
// program (`quenlor __complete`), found first on the shell's PATH. What the shell offers must be
// what the program itself answers for the same words. A shell that is not installed is skipped.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harness.h"

namespace quenlor::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;

// A line typed at the prompt, TAB being pressed at its end.
struct Typed {
  std::string line;
  std::vector<std::string> offered;  // candidates the shell must offer, in sorted order
  bool nothing_else = false;         // and no others
};

const Typed typed_lines[] = {
    {"quenlor cl", {"clients"}},
    {"quenlor op ", {"describe", "list", "run", "search"}, true},
    {"quenlor --output ", {"csv", "id", "json", "ndjson", "table"}, true},
    {"quenlor op run clients.li", {"clients.listClients"}},
    {"quenlor op run x ", {}, true},
};

// Bash: calls the function the script registered for `quenlor` with the words of the line as
// bash's completion would set them, and prints what it put in COMPREPLY, one a line.
constexpr const char* bash_driver = R"script(
eval "$(quenlor completions bash)"
[[ $(complete -p quenlor) =~ -F\ ([^ ]+) ]] || exit 1
completer=${BASH_REMATCH[1]}
COMP_LINE=$1
COMP_POINT=${#COMP_LINE}
read -ra COMP_WORDS <<<"$COMP_LINE"
if [[ $COMP_LINE == *' ' ]]; then COMP_WORDS+=(''); fi
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
"$completer" quenlor "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
for candidate in "${COMPREPLY[@]}"; do printf '%s\n' "$candidate"; done
)script";

// Zsh: the start-up file of an interactive zsh with the completion system and the script loaded
// (the dump file compinit leaves in HOME makes the later starts quick).
constexpr const char* zsh_startup = R"script(
autoload -Uz compinit && compinit -u
eval "$(quenlor completions zsh)"
# Each candidate added to the completion list is also written, one a line, to ~/offered. Calls
# that only ask which words would match (-O, -A, -D) add nothing and pass straight through.
compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  local -a added
  builtin compadd -A added "$@"
  local candidate
  for candidate in "${added[@]}"; do print -r -- "$candidate"; done >>~/offered
  builtin compadd "$@"
}
# Shows when the line editor takes keys: the prompt is drawn before the terminal is set up for it.
zle-line-init() { print -n '<ready>' }
zle -N zle-line-init
)script";

// Zsh: runs that zsh on a pseudo-terminal, types the line and TAB, then Ctrl-U to clear the line
// and a command whose output shows the keys before it were handled; prints what was offered.
constexpr const char* zsh_driver = R"script(
rm -f ~/offered
zmodload zsh/zpty || exit 1
zpty shell zsh --no-globalrcs -i
zpty -r shell screen '*<ready>*' || exit 1
zpty -w -n shell "$1"$'\t\x15'
zpty -w shell "print '<do''ne>'"
zpty -r shell screen '*<done>*' || exit 1
zpty -d shell
cat ~/offered 2>/dev/null
)script";

// Fish: asks fish's own completion for the line.
constexpr const char* fish_driver = "quenlor completions fish | source; complete -C $argv[1]";

// The shell's path in the folders of the runs' PATH, or none when it is not installed.
std::optional<fs::path> installed(const std::string& shell) {
  for (const char* folder : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    const fs::path path = fs::path(folder) / shell;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return std::nullopt;
}

// Each line of the text (every line ends with a line feed), sorted.
std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  std::ranges::sort(lines);
  return lines;
}

// The words the line asks `quenlor __complete` about: those after the program's name, the last
// (empty after a blank) being the one TAB completes.
std::vector<std::string> complete_words(const std::string& line) {
  std::vector<std::string> words{"__complete"};
  std::istringstream in(line.substr(line.find(' ') + 1));
  for (std::string word; in >> word;) words.push_back(word);
  if (line.ends_with(' ')) words.emplace_back();
  return words;
}

class ShellCompletion : public ::testing::Test {
protected:
  // The shell's environment: the built program's folder first on PATH, and a terminal type that
  // asks for no screen control.
  RunOptions shell_options() const {
    const std::string folder = program_path().parent_path().string();
    return {.env = {{"PATH", folder + ":/usr/local/bin:/usr/bin:/bin"}, {"TERM", "dumb"}}};
  }

  // Runs the shell with `args` then each typed line, and checks what it offered for the line
  // against the program's own answer and the table.
  void expect_offers(const fs::path& shell, const std::vector<std::string>& args) const {
    for (const auto& typed : typed_lines) {
      SCOPED_TRACE(typed.line);
      std::vector<std::string> words = args;
      words.push_back(typed.line);
      const Result run = quenlor.run_other(shell, words, shell_options());
      ASSERT_EQ(run.status, 0) << run.err;
      const std::vector<std::string> offered = sorted_lines(run.out);
      const Result own = quenlor.run(complete_words(typed.line));
      ASSERT_EQ(own.status, 0);
      EXPECT_EQ(offered, sorted_lines(own.out == "\n" ? "" : own.out));
      for (const auto& candidate : typed.offered) EXPECT_THAT(offered, Contains(candidate));
      if (typed.nothing_else) {
        EXPECT_EQ(offered, typed.offered);
      }
    }
  }

  Quenlor quenlor;
};

TEST_F(ShellCompletion, Bash) {
  const auto bash = installed("bash");
  if (!bash) {
    GTEST_SKIP() << "bash is not installed (scripts/install-deps test installs it)";
  }
  expect_offers(*bash, {"--norc", "--noprofile", "-c", bash_driver, "bash"});
}

TEST_F(ShellCompletion, Zsh) {
  const auto zsh = installed("zsh");
  if (!zsh) {
    GTEST_SKIP() << "zsh is not installed (scripts/install-deps test installs it)";
  }
  std::ofstream(quenlor.home() / ".zshrc") << zsh_startup;
  expect_offers(*zsh, {"-f", "-c", zsh_driver, "zsh"});
}

TEST_F(ShellCompletion, Fish) {
  const auto fish = installed("fish");
  if (!fish) {
    GTEST_SKIP() << "fish is not installed (scripts/install-deps test installs it)";
  }
  expect_offers(*fish, {"--no-config", "-c", fish_driver});
}

}  // namespace
}  // namespace quenlor::e2e
