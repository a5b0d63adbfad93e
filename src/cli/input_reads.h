#pragma once
// Reads of a command's input that more than one place shares: a --revision number and the whole
// of standard input, each with its usage failure.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "failures/failure.h"
#include "platform/files.h"

namespace quenlor::cli {

// INVALID_INPUT "Couldn't read stdin: {}" for a failed read; a successful one passes through.
std::expected<std::string, Failure> stdin_read_failure(std::expected<std::string, platform::IoError> read);

// A whole number for --revision (an optional "+", digits, at most 4294967295), else
// INVALID_INPUT "--revision is a whole number.".
std::expected<std::uint32_t, Failure> revision_failure(std::string_view text);

}  // namespace quenlor::cli
