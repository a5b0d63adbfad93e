/*
 * Reads one descriptor through a single buffer guarded by `mutex_`, so prompts and whole-input
 * reads take bytes in the order they arrived. `read_line` first looks for a line already buffered,
 * then waits through the runtime and calls `fill` to add one chunk at a time. `read_all` and
 * `read_all_secret` poll beside a stop signal until `at_end_` is set. Once `at_end_` is set, every
 * read returns what is left without touching the descriptor, until `restart` clears it. Each path
 * that moves bytes out or drops them wipes the storage they leave.
 */
#include "cli/standard_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/wipe.h"
#include "platform/interrupt.h"
#include "unicode/utf8.h"

namespace quenlor::cli {

namespace {

constexpr std::size_t read_size = 4096;  // the most one read takes

// The bytes handed out as text, or `IoError::not_utf8` (the bytes wiped).
std::expected<std::string, platform::IoError> utf8_text(std::string bytes) {
  if (!unicode::is_utf8(bytes)) {
    base::wipe(bytes);
    return std::unexpected(platform::IoError::not_utf8());
  }
  return bytes;
}

}  // namespace

LineReader::~LineReader() { base::wipe(buffer_); }

std::expected<bool, platform::IoError> LineReader::fill() {
  // End of input is sticky: after one read returned zero bytes, the descriptor is not read again
  // until `restart`.
  if (at_end_) return false;
  const std::size_t size = buffer_.size();
  // Growing through `reserve` before `resize` means the buffer never grows by the string's own
  // reallocation, which would free old storage unwiped.
  reserve(size + read_size);
  buffer_.resize(size + read_size);
  auto n = platform::read_some(fd_, buffer_.data() + size, read_size);
  // Shrinks back to the bytes actually read; on an error `n` has no value, so the buffer returns
  // to its old size before the error goes out.
  buffer_.resize(size + n.value_or(0));
  if (!n) return std::unexpected(n.error());
  at_end_ = *n == 0;
  return !at_end_;
}

void LineReader::reserve(std::size_t size) {
  if (size <= buffer_.capacity()) return;
  std::string grown;
  // Doubling keeps growth amortized: a 4096-byte buffer that needs 8192 gets 8192, and one that
  // needs 4100 also gets 8192.
  grown.reserve(std::max(size, 2 * buffer_.capacity()));
  grown.append(buffer_);
  base::wipe(buffer_);
  buffer_.swap(grown);
}

std::string LineReader::take_front(std::size_t size) {
  std::string taken = buffer_.substr(0, size);
  const std::size_t rest = buffer_.size() - size;
  // The source and destination overlap, so `memmove` is needed rather than `memcpy`.
  std::memmove(buffer_.data(), buffer_.data() + size, rest);
  base::wipe(buffer_.data() + rest, size);
  buffer_.resize(rest);
  return taken;
}

std::optional<LineReader::Line> LineReader::buffered_line(std::size_t& searched) {
  std::lock_guard lock(mutex_);
  // The search starts at `searched`, so bytes already scanned in an earlier pass are not scanned
  // again after each `fill`.
  if (const std::size_t feed = buffer_.find('\n', searched); feed != std::string::npos) {
    // `feed + 1` hands out the line feed with the line; with "ab\ncd" the line is "ab\n" and "cd"
    // stays at the front.
    return utf8_text(take_front(feed + 1));
  }
  searched = buffer_.size();
  if (!at_end_) return std::nullopt;
  // At the end with nothing left, the line is none rather than an empty string.
  if (buffer_.empty()) return Line(std::nullopt);
  // The buffer's storage is on the heap (a read makes room for a whole chunk), so it moves out
  // with the line and no copy stays behind.
  return utf8_text(std::exchange(buffer_, {}));
}

platform::Task<LineReader::Line> LineReader::read_line(platform::Runtime& runtime) {
  std::size_t searched = 0;
  while (true) {
    // `buffered_line` takes the mutex itself and releases it on return, so no lock is held across
    // the `co_await`.
    if (auto line = buffered_line(searched)) co_return std::move(*line);
    co_await runtime.readable(fd_);
    // The lock lives for one loop pass only, covering this `fill`, and is released before the next
    // search and wait.
    std::lock_guard lock(mutex_);
    if (auto more = fill(); !more) co_return std::unexpected(more.error());
  }
}

std::expected<void, platform::IoError> LineReader::wait_for_input(platform::StopSignal stop) const {
  const auto polled = platform::poll_beside_stop(fd_, POLLIN, stop, -1);
  if (!polled) return std::unexpected(polled.error());
  // A raised stop is reported as EINTR, the same error an interrupted system call gives.
  if (polled->stopped) return std::unexpected(platform::IoError::from_errno(EINTR));
  return {};
}

std::expected<std::string, platform::IoError> LineReader::read_all(platform::StopSignal stop) {
  std::lock_guard lock(mutex_);
  while (!at_end_) {
    if (auto waited = wait_for_input(stop); !waited) return std::unexpected(waited.error());
    if (auto more = fill(); !more) return std::unexpected(more.error());
  }
  return utf8_text(std::exchange(buffer_, {}));
}

std::expected<SecretText, platform::IoError> LineReader::read_all_secret(platform::StopSignal stop) {
  std::lock_guard lock(mutex_);
  SecretText text;
  // Bytes already buffered by earlier line reads come first, so the secret keeps input order.
  text.append(buffer_);
  base::wipe(buffer_.data(), buffer_.size());
  buffer_.clear();
  char chunk[4096];
  while (!at_end_) {
    if (auto waited = wait_for_input(stop); !waited) return std::unexpected(waited.error());
    auto n = platform::read_some(fd_, chunk, sizeof chunk);
    if (n) text.append(std::string_view(chunk, *n));
    // The chunk is wiped on every pass, before the error check, so a failed read leaves nothing in
    // it either.
    base::wipe(chunk, sizeof chunk);
    if (!n) return std::unexpected(n.error());
    at_end_ = *n == 0;
  }
  if (!unicode::is_utf8(text.expose())) return std::unexpected(platform::IoError::not_utf8());
  return text;
}

void LineReader::restart() {
  std::lock_guard lock(mutex_);
  base::wipe(buffer_);
  buffer_.clear();
  at_end_ = false;
}

LineReader& standard_input() {
  // A function-local static: one reader for the process, built on the first call.
  static LineReader reader(STDIN_FILENO);
  return reader;
}

}  // namespace quenlor::cli
