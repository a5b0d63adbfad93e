#pragma once
// Shared helpers of the command-line core's tests: environments from a table, words from a line,
// JSON from text, and redirected standard streams.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>
#include <gtest/gtest.h>

#include "cli/environment.h"
#include "cli/standard_input.h"
#include "json/parse.h"

namespace quenlor::cli {

using Vars = std::map<std::string, std::string, std::less<>>;

// An environment holding exactly these variables.
inline Env env_of(Vars vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// The blank-separated words of a line.
inline std::vector<std::string> split(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A JSON value; the test fails when the text does not parse.
inline boost::json::value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : boost::json::value();
}

// Points a standard stream's descriptor somewhere else for a while and gives back what was
// written. The reader of standard input starts over at both ends of a redirect of it, so that
// nothing it read (or its end) carries over from one input to the next.
class Redirect {
public:
  // `fd` goes to a new temporary file.
  explicit Redirect(int fd) : Redirect(fd, fileno_of_tmp()) {}
  // `fd` goes to `target`, which the redirect then owns.
  Redirect(int fd, int target) : fd_(fd), saved_(::dup(fd)), target_(target) {
    ::dup2(target_, fd_);
    if (fd_ == STDIN_FILENO) standard_input().restart();
  }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;
  ~Redirect() {
    restore();
    ::close(target_);
  }

  // Everything written to the temporary file so far.
  std::string text() const {
    std::string out;
    char buffer[4096];
    ::lseek(target_, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(target_, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    return out;
  }

  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, fd_);
    ::close(saved_);
    saved_ = -1;
    if (fd_ == STDIN_FILENO) standard_input().restart();
  }

private:
  static int fileno_of_tmp() {
    char pattern[] = "/tmp/quenlor-capture-XXXXXX";
    const int fd = ::mkstemp(pattern);
    ::unlink(pattern);
    return fd;
  }

  int fd_;
  int saved_;
  int target_;
};

// A new empty folder under /tmp, removed with everything in it when the holder goes.
class TemporaryFolder {
public:
  TemporaryFolder() {
    char pattern[] = "/tmp/quenlor-test-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

// A reader of standard input that holds exactly `text`, from a temporary file.
class TextInput {
public:
  explicit TextInput(std::string_view text) {
    char pattern[] = "/tmp/quenlor-input-XXXXXX";
    fd_ = ::mkstemp(pattern);
    ::unlink(pattern);
    for (std::string_view rest = text; !rest.empty();) {
      const ssize_t n = ::write(fd_, rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::lseek(fd_, 0, SEEK_SET);
    reader_.emplace(fd_);
  }
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;
  ~TextInput() { ::close(fd_); }

  LineReader& reader() { return *reader_; }
  int fd() const { return fd_; }
  operator LineReader&() { return *reader_; }

private:
  int fd_ = -1;
  std::optional<LineReader> reader_;
};

}  // namespace quenlor::cli
