#pragma once
// The shell completion scripts printed by `completions <shell>`. Each hooks its shell's
// completion into `quenlor __complete`, which answers with one candidate per line; the scripts
// name no command or flag themselves.

#include <optional>
#include <string_view>

namespace quenlor::cli::help {

// The shells, in the order they are listed to the user.
inline constexpr std::string_view completion_shells[] = {"bash", "zsh", "fish", "powershell"};

// The script for a shell named exactly (lower case), or none.
std::optional<std::string_view> completion_script(std::string_view shell);

}  // namespace quenlor::cli::help
