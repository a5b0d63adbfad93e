#include "cli/standard_input.h"

#include <unistd.h>

#include <utility>

#include "base/wipe.h"
#include "unicode/utf8.h"

namespace quenlor::cli {

namespace {

// The bytes handed out as text, or `IoError::not_utf8`.
std::expected<std::string, platform::IoError> utf8_text(std::string bytes) {
  if (!unicode::is_utf8(bytes)) return std::unexpected(platform::IoError::not_utf8());
  return bytes;
}

}  // namespace

std::expected<bool, platform::IoError> LineReader::fill() {
  if (at_end_) return false;
  char chunk[4096];
  auto n = platform::read_some(fd_, chunk, sizeof chunk);
  if (!n) return std::unexpected(n.error());
  at_end_ = *n == 0;
  buffer_.append(chunk, *n);
  return !at_end_;
}

std::optional<LineReader::Line> LineReader::buffered_line(std::size_t& searched) {
  std::lock_guard lock(mutex_);
  if (const std::size_t feed = buffer_.find('\n', searched); feed != std::string::npos) {
    std::string line = buffer_.substr(0, feed + 1);
    buffer_.erase(0, feed + 1);
    return utf8_text(std::move(line));
  }
  searched = buffer_.size();
  if (!at_end_) return std::nullopt;
  if (buffer_.empty()) return Line(std::nullopt);
  return utf8_text(std::exchange(buffer_, {}));
}

platform::Task<LineReader::Line> LineReader::read_line(platform::Runtime& runtime) {
  std::size_t searched = 0;
  while (true) {
    if (auto line = buffered_line(searched)) co_return std::move(*line);
    co_await runtime.readable(fd_);
    std::lock_guard lock(mutex_);
    if (auto more = fill(); !more) co_return std::unexpected(more.error());
  }
}

std::expected<std::string, platform::IoError> LineReader::read_all() {
  std::lock_guard lock(mutex_);
  while (true) {
    auto more = fill();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
  }
  return utf8_text(std::exchange(buffer_, {}));
}

std::expected<SecretText, platform::IoError> LineReader::read_all_secret() {
  std::lock_guard lock(mutex_);
  SecretText text;
  text.append(buffer_);
  base::wipe(buffer_.data(), buffer_.size());
  buffer_.clear();
  char chunk[4096];
  while (!at_end_) {
    auto n = platform::read_some(fd_, chunk, sizeof chunk);
    if (n) text.append(std::string_view(chunk, *n));
    base::wipe(chunk, sizeof chunk);
    if (!n) return std::unexpected(n.error());
    at_end_ = *n == 0;
  }
  if (!unicode::is_utf8(text.expose())) return std::unexpected(platform::IoError::not_utf8());
  return text;
}

void LineReader::restart() {
  std::lock_guard lock(mutex_);
  buffer_.clear();
  at_end_ = false;
}

LineReader& standard_input() {
  static LineReader reader(STDIN_FILENO);
  return reader;
}

}  // namespace quenlor::cli
