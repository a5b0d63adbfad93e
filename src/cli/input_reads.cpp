/*
 * Turns raw input reads into Failures. A stdin read error and a malformed `--revision` both become
 * INVALID_INPUT.
 */
#include "cli/input_reads.h"

#include <optional>
#include <utility>

#include "base/number_text.h"
#include "cli/mode.h"

namespace quenlor::cli {

// Success passes the text through unchanged. A failure message adds the I/O error's own text.
std::expected<std::string, Failure> stdin_read_failure(std::expected<std::string, platform::IoError> read) {
  if (read) return std::move(*read);
  return std::unexpected(Failure("INVALID_INPUT", "Couldn't read stdin: " + read.error().text()));
}

std::expected<std::uint32_t, Failure> revision_failure(std::string_view text) {
  const std::optional<std::uint64_t> number = base::whole_number(text);
  // The range check keeps the cast exact: 4294967295 is accepted, while 4294967296 fails with the
  // same message as non-numeric text.
  if (!number || *number > UINT32_MAX)
    return std::unexpected(Failure("INVALID_INPUT", "--revision is a whole number."));
  return static_cast<std::uint32_t>(*number);
}

}  // namespace quenlor::cli
