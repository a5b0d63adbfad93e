#pragma once
// Asking a person on the terminal: one line of text, or a yes-or-no question whose default is
// no; and the sentence that explains, in a failure, why nothing was asked. Whether prompts are
// allowed at all is the mode's decision, which callers check before they ask.
//
// A prompt waits for its answer on the runtime's loop: nothing else of the command goes on
// meanwhile, but the interrupt (Ctrl-C) is heard at once, and since it drops the command where
// it stands, nothing is sent after it. No prompt changes the terminal's modes.

#include <expected>
#include <string>
#include <string_view>

#include "cli/invocation.h"
#include "cli/standard_input.h"
#include "failures/failure.h"
#include "platform/runtime.h"

namespace quenlor::cli {

// Writes "{question} " on standard error and reads one line from `in`. The answer is the line
// without the carriage returns and line feeds at its end; blanks stay. No answer at all is
// CANCELLED "Stopped: no answer."; a read error (text that is not UTF-8 included) is CANCELLED
// "Stopped: {error}".
platform::Task<std::expected<std::string, Failure>> prompt_line(platform::Runtime& runtime,
                                                                std::string_view question,
                                                                LineReader& in = standard_input());

// Asks "{question} [y/N]". Yes only for "y" or "yes" in any ASCII case, with blanks around it
// allowed; anything else, the empty answer included, is no.
platform::Task<std::expected<bool, Failure>> confirm(platform::Runtime& runtime, std::string_view question,
                                                     LineReader& in = standard_input());

// " Prompts are off because {agent} looks like an agent ({variable}); ..." when an agent was
// detected at a terminal (standard input and output both) and --no-input was not given; else
// the empty text. It starts with a blank, for appending to a message.
std::string prompt_hint(const Mode& mode, bool no_input_flag, bool at_terminals);
std::string prompt_hint(const Invocation& invocation);

}  // namespace quenlor::cli
