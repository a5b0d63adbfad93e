#pragma once
// Standard input, read through one buffer that every read of the command shares: the answers to
// prompts and the text of `--args -` alike. Lines typed or piped ahead of a prompt are kept for
// the prompts that follow, in order. Once a read has found the end of input, every later read
// finds it too: a terminal's end of input (Ctrl-D) lasts for one read only, and a prompt after
// `--args -` read everything must end at once rather than wait for more.
//
// A line may hold a secret (a pasted authorization code), so the reader keeps no copy of what it
// read once it hands it out: it reads straight into its buffer, and wipes the bytes that a line
// leaves behind there, the old buffer when it grows, a line it refuses, and what it holds when it
// starts over or goes away.

#include <expected>
#include <mutex>
#include <optional>
#include <string>

#include "auth/secret_text.h"
#include "platform/files.h"
#include "platform/runtime.h"

namespace quenlor::cli {

class LineReader {
public:
  // A line, or none when the input ended before any byte, or the error of the read.
  using Line = std::expected<std::optional<std::string>, platform::IoError>;

  explicit LineReader(int fd) : fd_(fd) {}
  LineReader(const LineReader&) = delete;
  int fd() const noexcept { return fd_; }
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  // The next line: its bytes up to and including the first line feed, or up to the end of input.
  // None when the input ends before any byte. A line that is not UTF-8 is `IoError::not_utf8`.
  // The wait for input goes through `runtime`'s loop (`Runtime::readable`), so the command's
  // other branch, the interrupt, is heard meanwhile; dropping the task drops the wait.
  platform::Task<Line> read_line(platform::Runtime& runtime);

  // Everything left until the end of input, as UTF-8 text. Each wait for more input also
  // watches `stop`: once it is raised, the read ends at once with EINTR.
  std::expected<std::string, platform::IoError> read_all(platform::StopSignal stop = {});

  // The same for a secret (a token): everything left is gathered in a SecretText, and every
  // other place its bytes passed through (the shared buffer, the read chunk) is wiped.
  std::expected<SecretText, platform::IoError> read_all_secret(platform::StopSignal stop = {});

  // Starts over on whatever the descriptor reads now: the bytes read but not handed out and the
  // end of input found are forgotten. For a descriptor pointed at another input, as a test does
  // with standard input.
  void restart();

private:
  // Reads more bytes into the buffer; false at the end of input.
  std::expected<bool, platform::IoError> fill();
  // Waits until the descriptor has something to read; EINTR when `stop` is raised first.
  std::expected<void, platform::IoError> wait_for_input(platform::StopSignal stop) const;
  // Makes room for `size` bytes in the buffer. A buffer that must grow is copied and wiped
  // before it is freed.
  void reserve(std::size_t size);
  // Hands out the buffer's first `size` bytes; the bytes behind them move to the front, and the
  // place they leave is wiped.
  std::string take_front(std::size_t size);
  // A line that the buffer already holds (at the end of input: the rest, or none); nothing while
  // more must be read. `searched` is how far the buffer is known to hold no line feed.
  std::optional<Line> buffered_line(std::size_t& searched);

  std::mutex mutex_;  // the lock of standard input, held for one read (for a line: while no wait)
  int fd_;
  // Bytes read but not handed out yet; the storage past them holds nothing that was read.
  std::string buffer_;
  bool at_end_ = false;  // a read found the end of input
};

// The process's standard input.
LineReader& standard_input();

}  // namespace quenlor::cli
