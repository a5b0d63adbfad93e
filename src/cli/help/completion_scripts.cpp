/*
 * Holds one fixed completion script for each shell and returns it by exact name. Each script sends
 * the words after the program name, up to the word being completed, to `quenlor __complete`. It
 * turns each answer line into one completion and discards stderr.
 */
#include "cli/help/completion_scripts.h"

namespace quenlor::cli::help {
namespace {

// `IFS` is set to a newline so each answer line becomes one COMPREPLY entry. The slice
// `1:COMP_CWORD` takes the words from after the program name through the current word. `-o
// default` falls back to readline's default completion when there are no matches.
constexpr std::string_view bash_script =
    "# quenlor completion for bash. Add to ~/.bashrc: eval \"$(quenlor completions bash)\"\n"
    "_quenlor() {\n"
    "  local IFS=$'\\n'\n"
    "  COMPREPLY=($(quenlor __complete \"${COMP_WORDS[@]:1:COMP_CWORD}\" 2>/dev/null))\n"
    "}\n"
    "complete -o default -F _quenlor quenlor\n";

// The answer's lines are the candidates. The expansion is left unquoted so that an answer with
// no candidate (a lone line feed) adds none, rather than one empty word that zsh would complete
// by inserting a blank.
constexpr std::string_view zsh_script =
    "#compdef quenlor\n"
    "# quenlor completion for zsh. Add to ~/.zshrc: eval \"$(quenlor completions zsh)\"\n"
    "_quenlor() {\n"
    "  local -a found\n"
    "  found=(${(f)\"$(quenlor __complete \"${(@)words[2,CURRENT]}\" 2>/dev/null)\"})\n"
    "  compadd -a found\n"
    "}\n"
    "compdef _quenlor quenlor\n";

// `commandline -opc` gives the tokens before the cursor, `[2..-1]` drops the program name, and
// `commandline -ct` adds the current token. `-f` turns off file completion.
constexpr std::string_view fish_script =
    "# quenlor completion for fish: quenlor completions fish > "
    "~/.config/fish/completions/quenlor.fish\n"
    "complete -c quenlor -f -a '(quenlor __complete (commandline -opc)[2..-1] (commandline -ct) "
    "2>/dev/null)'\n";

// When the word being completed is empty, `CommandElements` does not hold it, so the script
// appends a word of two double quotes. `complete` strips those quotes, which gives an empty
// partial.
constexpr std::string_view powershell_script =
    "# quenlor completion for PowerShell. Add to $PROFILE: quenlor completions powershell | "
    "Out-String | Invoke-Expression\n"
    "Register-ArgumentCompleter -Native -CommandName quenlor -ScriptBlock {\n"
    "  param($wordToComplete, $commandAst, $cursorPosition)\n"
    "  $words = @($commandAst.CommandElements | Select-Object -Skip 1 | ForEach-Object { "
    "$_.ToString() })\n"
    "  if ($wordToComplete -eq '') { $words += '\"\"' }\n"
    "  quenlor __complete @words 2>$null | ForEach-Object {\n"
    "    [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_)\n"
    "  }\n"
    "}\n";

}  // namespace

// Names are compared exactly, so other cases or surrounding blanks give none.
std::optional<std::string_view> completion_script(std::string_view shell) {
  if (shell == "bash") return bash_script;
  if (shell == "zsh") return zsh_script;
  if (shell == "fish") return fish_script;
  if (shell == "powershell") return powershell_script;
  return std::nullopt;
}

}  // namespace quenlor::cli::help
