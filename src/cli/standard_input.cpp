#include "cli/standard_input.h"

#include <unistd.h>

#include <utility>

#include "json/scratch_buffer.h"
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
  char chunk[4096];
  auto n = platform::read_some(fd_, chunk, sizeof chunk);
  if (!n) return std::unexpected(n.error());
  buffer_.append(chunk, *n);
  return *n != 0;
}

std::expected<std::optional<std::string>, platform::IoError> LineReader::read_line() {
  std::lock_guard lock(mutex_);
  std::size_t searched = 0;
  while (true) {
    const std::size_t feed = buffer_.find('\n', searched);
    if (feed != std::string::npos) {
      std::string line = buffer_.substr(0, feed + 1);
      buffer_.erase(0, feed + 1);
      return utf8_text(std::move(line));
    }
    searched = buffer_.size();
    auto more = fill();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
  }
  if (buffer_.empty()) return std::nullopt;
  return utf8_text(std::exchange(buffer_, {}));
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
  json::wipe(buffer_.data(), buffer_.size());
  buffer_.clear();
  char chunk[4096];
  while (true) {
    auto n = platform::read_some(fd_, chunk, sizeof chunk);
    if (n) text.append(std::string_view(chunk, *n));
    json::wipe(chunk, sizeof chunk);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
  }
  if (!unicode::is_utf8(text.expose())) return std::unexpected(platform::IoError::not_utf8());
  return text;
}

LineReader& standard_input() {
  static LineReader reader(STDIN_FILENO);
  return reader;
}

}  // namespace quenlor::cli
