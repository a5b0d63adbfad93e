#pragma once
// Runs the built `quenlor` program the way a user's shell would, but with a clean environment:
// no CI, no agent hints, no QUENLOR_* variables, no proxies, and HOME and QUENLOR_CONFIG_DIR in a
// temporary folder of the run's own. Captures standard output, standard error and the exit
// status.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quenlor::e2e {

struct Result {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 + the signal that ended the process
};

struct RunOptions {
  std::map<std::string, std::string> env{};  // added to the clean environment
  std::string stdin_text{};                  // fed to standard input, which is then closed
  bool stdout_reader_gone = false;           // standard output is a pipe whose reader has exited
  bool close_standard_streams = false;       // the program starts with 0, 1 and 2 not open
  bool stderr_terminal = false;              // standard error is a terminal (a pseudo-terminal)
};

class Quenlor {
public:
  Quenlor();
  ~Quenlor();
  Quenlor(const Quenlor&) = delete;
  Quenlor& operator=(const Quenlor&) = delete;

  Result run(const std::vector<std::string>& args, const RunOptions& options = {}) const;

  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path config_dir() const { return home_ / "config"; }

private:
  std::filesystem::path home_;
};

}  // namespace quenlor::e2e
