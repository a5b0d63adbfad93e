#pragma once
// Standard input, read through one buffer that every read of the command shares: the answers to
// prompts and the text of `--args -` alike. Lines typed or piped ahead of a prompt are kept for
// the prompts that follow, in order.

#include <expected>
#include <mutex>
#include <optional>
#include <string>

#include "auth/secret_text.h"
#include "platform/files.h"

namespace quenlor::cli {

class LineReader {
public:
  explicit LineReader(int fd) : fd_(fd) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line: its bytes up to and including the first line feed, or up to the end of input.
  // None when the input ends before any byte. A line that is not UTF-8 is `IoError::not_utf8`.
  std::expected<std::optional<std::string>, platform::IoError> read_line();

  // Everything left until the end of input, as UTF-8 text.
  std::expected<std::string, platform::IoError> read_all();

  // The same for a secret (a token): everything left is gathered in a SecretText, and every
  // other place its bytes passed through (the shared buffer, the read chunk) is wiped.
  std::expected<SecretText, platform::IoError> read_all_secret();

private:
  // Reads more bytes into the buffer; false at the end of input.
  std::expected<bool, platform::IoError> fill();

  std::mutex mutex_;  // the lock of standard input, held for one read
  int fd_;
  std::string buffer_;  // bytes read but not handed out yet
};

// The process's standard input.
LineReader& standard_input();

}  // namespace quenlor::cli
