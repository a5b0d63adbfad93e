#pragma once
// Standard streams in tests: a redirect of one of them to a file the test reads, and a reader of
// standard input that holds a given text.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "cli/standard_input.h"

namespace quenlor::test {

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
    if (fd_ == STDIN_FILENO) cli::standard_input().restart();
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
    for (ssize_t n; (n = ::read(target_, buffer, sizeof buffer)) > 0;)
      out.append(buffer, static_cast<std::size_t>(n));
    return out;
  }

  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, fd_);
    ::close(saved_);
    saved_ = -1;
    if (fd_ == STDIN_FILENO) cli::standard_input().restart();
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

  cli::LineReader& reader() { return *reader_; }
  int fd() const { return fd_; }
  operator cli::LineReader&() { return *reader_; }

private:
  int fd_ = -1;
  std::optional<cli::LineReader> reader_;
};

}  // namespace quenlor::test
