#pragma once
// Runs the built `quenlor` program the way a user's shell would, but with a clean environment:
// no CI, no agent hints, no QUENLOR_* variables, no proxies, and HOME and QUENLOR_CONFIG_DIR in a
// temporary folder of the run's own. Captures standard output, standard error and the exit
// status.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quenlor::e2e {

struct Result {
  std::string out;
  std::string err;
  int status = -1;  // the exit status; -1 when a signal ended the process
  int signal = 0;   // the signal that ended the process; 0 when it exited
  // With `terminal`: the terminal's modes and the flags of its open file (shared with the
  // program's standard input and output), as they were before the run and after its end.
  std::string terminal_before;
  std::string terminal_after;
};

struct RunOptions {
  std::map<std::string, std::string> env{};  // added to the clean environment
  std::string stdin_text{};                  // fed to standard input, which is then closed
  bool stdout_reader_gone = false;           // standard output is a pipe whose reader has exited
  bool close_standard_streams = false;       // the program starts with 0, 1 and 2 not open
  bool stderr_terminal = false;              // standard error is a terminal (a pseudo-terminal)
  bool stderr_to_stdout = false;             // standard error is standard output's pipe too
  // Standard input and output are one pseudo-terminal (without echo), as for a person at a
  // prompt: `stdin_text` is typed into it, then the end of input; `out` is what was shown.
  bool terminal = false;
  // With `terminal`: no end of input follows `stdin_text`; the person may type more later
  // (`Running::type`), and the program waits for it as long as they don't.
  bool keep_terminal_open = false;
};

// A run of the program that is still going: standard error can be read line by line while it
// runs (to answer what it asks for), and `finish` collects the rest and waits for it.
class Running {
public:
  Running(pid_t pid, int out, int err, std::thread feeder);
  Running(Running&&) = delete;
  ~Running();  // finishes the run when the test did not

  // The next line of standard error without its line feed; none once it has ended. What was read
  // is also part of `finish`'s `err`.
  std::optional<std::string> read_err_line();

  // Reads standard error until it holds `text`; false when it ended first. What was read stays
  // for `read_err_line` and `finish`.
  bool wait_for_err(std::string_view text);

  // Sends the program SIGINT, as Ctrl-C at a terminal does.
  void interrupt();
  // Ends the program with SIGKILL, when a test gives up on it.
  void kill();

  // The program's process id, while it runs.
  pid_t pid() const { return pid_; }

  // Types `text` at the terminal of a run with `keep_terminal_open`.
  void type(std::string_view text);

  // Whether the program has ended within `time` (`finish` still collects it).
  bool ends_within(std::chrono::milliseconds time);

  // Signs of what the program is doing, read from /proc while it runs:
  // whether it has the file at `path` open;
  bool has_open(const std::filesystem::path& path) const;
  // whether its own thread waits in poll(2) (for input, for instance);
  bool waits_in_poll() const;
  // whether standard output, a pipe that the test has not read yet, is full: the program's next
  // write to it waits.
  bool stdout_is_full() const;

  // Reads standard output and the rest of standard error to their ends and waits for the exit.
  Result finish();

private:
  friend class Quenlor;

  // Reads what standard error holds now (waiting for some); false once it has ended.
  bool read_more_err();

  pid_t pid_;
  int out_;
  int err_;
  std::thread feeder_;
  int typing_ = -1;    // the terminal's input side, with `keep_terminal_open`
  int terminal_ = -1;  // the program's side of the terminal, to read its modes after the run
  std::string terminal_before_;
  std::string err_seen_;
  std::string err_pending_;  // read but not yet handed out as a line
  bool finished_ = false;
};

// Polls `done` until it holds, for a sign that another process has got somewhere; false once
// `time` has passed.
bool holds_within(std::chrono::milliseconds time, const std::function<bool()>& done);
// The same with a minute's guard against a test that would hang.
bool eventually(const std::function<bool()>& done);

// Whether some process waits for an flock on the file at `path` (a waiter's line in /proc/locks).
bool someone_waits_to_lock(const std::filesystem::path& path);

// The bytes of the file at `path`, as they are; empty when there is none.
std::string read_file(const std::filesystem::path& path);

// The built `quenlor` program that every run starts.
std::filesystem::path program_path();

class Quenlor {
public:
  Quenlor();
  ~Quenlor();
  Quenlor(const Quenlor&) = delete;
  Quenlor& operator=(const Quenlor&) = delete;

  Result run(const std::vector<std::string>& args, const RunOptions& options = {}) const;
  // Starts the program and hands back the run while it goes on.
  std::unique_ptr<Running> start(const std::vector<std::string>& args, const RunOptions& options = {}) const;
  // Runs another program (a shell, say) the same way: the same clean environment and HOME.
  Result run_other(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const RunOptions& options = {}) const;

  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path config_dir() const { return home_ / "config"; }

private:
  std::unique_ptr<Running> start_program(const std::filesystem::path& program,
                                         const std::vector<std::string>& args, const RunOptions& options) const;

  std::filesystem::path home_;
};

}  // namespace quenlor::e2e
