#pragma once
// The answer to shell completion: `quenlor __complete <typed words...> <partial word>` prints the
// candidates for the partial word, one per line, from the command table and the built-in catalog
// alone (no settings, no sign-in, no network).

#include <span>
#include <string>

namespace quenlor::cli::help {

// The words after "__complete" to the answer text: the candidates that begin with the partial
// word (the last word, without double quotes at its ends), each followed by a newline; a lone
// newline when there is none.
std::string complete(std::span<const std::string> words);

}  // namespace quenlor::cli::help
