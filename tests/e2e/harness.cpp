/*
 * Starts a program as a child with posix_spawn, in an environment built from scratch under a fresh
 * temporary home, wiring its standard streams to pipes or pseudo-terminals, and collects its
 * output and exit status. Quenlor owns the temporary home, and start_program builds each child's
 * environment, argv and file actions, then hands the parent's ends to a Running. A feeder thread
 * writes the prepared input and closes standard input. Running reads standard error bit by bit for
 * prompts, and in finish it drains both outputs on their own threads while it waits for the exit,
 * so a full pipe cannot stall the wait. Free helpers poll /proc for signs of what the child is
 * doing.
 */
#include "harness.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <utility>

namespace quenlor::e2e {

namespace {

// Reads to end of file and retries reads that a signal interrupted; any other error ends the loop
// and returns what was read so far.
std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  return out;
}

// Owns both ends of a close-on-exec pipe. An end is set to -1 once closed, so the destructor
// closes only what is still open, and taking an end out with std::exchange leaves -1 behind, so
// ownership passes without a second close.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    read = fds[0];
    write = fds[1];
  }
  void close_read() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  ~Pipe() {
    close_read();
    close_write();
  }
};

// A pseudo-terminal (master, slave) in raw output mode, so that line feeds arrive as written;
// without echo unless `echo`.
std::pair<int, int> open_pty(bool echo) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
  struct termios modes {};
  ::tcgetattr(slave, &modes);
  // Without OPOST a written "a\n" reaches the master as "a\n" rather than "a\r\n", so `out`
  // compares byte for byte with what the program wrote.
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (!echo) modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ::tcsetattr(slave, TCSANOW, &modes);
  return {master, slave};
}

// The modes of the terminal on `fd` and the flags of its open file, as text to compare.
std::string terminal_state(int fd) {
  struct termios modes {};
  // A descriptor that is not a terminal gives a fixed text, so a before and an after of such a
  // descriptor still compare equal.
  if (::tcgetattr(fd, &modes) != 0) return "not a terminal";
  return "iflag " + std::to_string(modes.c_iflag) + ", oflag " + std::to_string(modes.c_oflag) + ", lflag " +
         std::to_string(modes.c_lflag) + ", file flags " + std::to_string(::fcntl(fd, F_GETFL));
}

}  // namespace

// `done` is checked before the deadline, so a condition that already holds returns true even with
// a zero `time`. Otherwise it is rechecked every 10 ms: with 50 ms, `done` runs about six times
// before false.
bool holds_within(std::chrono::milliseconds time, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + time;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool eventually(const std::function<bool()>& done) { return holds_within(std::chrono::minutes(1), done); }

// The file is found by its inode number from stat, and a missing file gives false. " -> " picks
// out blocked requests rather than granted locks, and the ":" before and " " after keep inode 1095
// from matching ":10953303 ".
bool someone_waits_to_lock(const std::filesystem::path& path) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return false;
  std::ifstream locks("/proc/locks");
  // A waiter's line: "1: -> FLOCK  ADVISORY  WRITE 6431 fe:00:10953303 0 EOF".
  const std::string inode = ":" + std::to_string(file.st_ino) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find(" -> FLOCK ") != std::string::npos && line.find(inode) != std::string::npos) return true;
  }
  return false;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path program_path() { return QUENLOR_BINARY; }

// mkdtemp fills in the X's in place, so the pattern must be a writable array. SIGPIPE is ignored
// for the whole test process, so a write to a child that closed its end (the feeder's, say) fails
// with EPIPE instead of killing the test.
Quenlor::Quenlor() {
  char pattern[] = "/tmp/quenlor-e2e-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  home_ = pattern;
  std::signal(SIGPIPE, SIG_IGN);
}

// Errors from the removal are dropped, so the destructor never throws.
Quenlor::~Quenlor() {
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
}

Result Quenlor::run(const std::vector<std::string>& args, const RunOptions& options) const {
  return start(args, options)->finish();
}

Result Quenlor::run_other(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const RunOptions& options) const {
  return start_program(program, args, options)->finish();
}

std::unique_ptr<Running> Quenlor::start(const std::vector<std::string>& args, const RunOptions& options) const {
  return start_program(program_path(), args, options);
}

std::unique_ptr<Running> Quenlor::start_program(const std::filesystem::path& program,
                                                const std::vector<std::string>& args,
                                                const RunOptions& options) const {
  // Only these three, TSAN_OPTIONS and options.env reach the child; the map keeps each name once.
  std::map<std::string, std::string> env{
      {"PATH", "/usr/local/bin:/usr/bin:/bin"},
      {"HOME", home_.string()},
      {"QUENLOR_CONFIG_DIR", config_dir().string()},
  };
  // A program built with ThreadSanitizer runs with the tests' own options (stop at the first
  // report), not the sanitizer's defaults.
  if (const char* tsan = std::getenv("TSAN_OPTIONS")) env.emplace("TSAN_OPTIONS", tsan);
  // operator[] lets options.env override the defaults: a PATH of "bin:/usr/bin:/bin" replaces the
  // one above.
  for (const auto& [name, value] : options.env) env[name] = value;
  std::vector<std::string> env_lines;
  for (const auto& [name, value] : env) env_lines.push_back(name + "=" + value);
  // envp points into env_lines' strings, so env_lines must outlive posix_spawn; the trailing
  // nullptr ends the array.
  std::vector<char*> envp;
  for (auto& line : env_lines) envp.push_back(line.data());
  envp.push_back(nullptr);

  // argv[0] is also the path posix_spawn runs, with no PATH search.
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  Pipe in, out, err;
  std::string typed = options.stdin_text;
  int typing = -1;
  int terminal = -1;
  if (options.terminal) {
    const auto [master, slave] = open_pty(false);
    // The pipes' own descriptors go first and are refilled with duplicates below, so Pipe's
    // destructor closes each duplicate once.
    for (Pipe* pipe : {&in, &out}) {
      pipe->close_read();
      pipe->close_write();
    }
    // Each side gets copies of its own, so that closing one leaves the other open.
    in.read = ::fcntl(slave, F_DUPFD_CLOEXEC, 0);
    in.write = ::fcntl(master, F_DUPFD_CLOEXEC, 0);
    out.read = ::fcntl(master, F_DUPFD_CLOEXEC, 0);
    out.write = ::fcntl(slave, F_DUPFD_CLOEXEC, 0);
    // A second master copy stays only for Running::type; otherwise the feeder's copy is the only
    // writer.
    typing = options.keep_terminal_open ? ::fcntl(master, F_DUPFD_CLOEXEC, 0) : -1;
    // The harness's own slave copy lets finish read the modes after the program has exited.
    terminal = ::fcntl(slave, F_DUPFD_CLOEXEC, 0);
    ::close(master);
    ::close(slave);
    // The end of input at a terminal: EOF at the start of a line.
    if (!options.keep_terminal_open) {
      // "abc" becomes "abc\x04\x04": the first ^D sends the unfinished line, and the second, now
      // at a line's start, reads as end of input. "abc\n" and empty text get a single one.
      if (!typed.empty() && !typed.ends_with('\n')) typed += '\x04';
      typed += '\x04';
    }
  }
  if (options.stderr_terminal) {
    const auto [master, slave] = open_pty(true);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    ::close(err.read);
    ::close(err.write);
    // These are set close-on-exec above, so, like the pipes, only the dup2 copy on 2 reaches the
    // child.
    err.read = master;
    err.write = slave;
  }
  // Every descriptor here is close-on-exec and dup2 clears the flag on its target, so the child
  // holds only 0, 1 and 2, and a reader sees end of file once the child and harness have closed
  // their write ends.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (options.close_standard_streams) {
    for (int fd = 0; fd <= 2; ++fd) ::posix_spawn_file_actions_addclose(&actions, fd);
  } else {
    ::posix_spawn_file_actions_adddup2(&actions, in.read, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    ::posix_spawn_file_actions_adddup2(&actions, options.stderr_to_stdout ? out.write : err.write, 2);
  }
  // Closing the read end before the spawn means the child's writes to standard output find no
  // reader from the start; out_ then becomes -1 and finish skips reading it.
  if (options.stdout_reader_gone) out.close_read();

  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("could not start " + words[0]);
  // The parent drops its copies of the child's ends; a write end left open here would keep the
  // readers from ever seeing end of file.
  in.close_read();
  out.close_write();
  err.close_write();

  // The feeder alone owns the stdin writer now (in.write is -1, so Pipe leaves it). Writing on its
  // own thread keeps a large stdin_text from blocking start while the child is not reading; a
  // failed write, such as EPIPE, stops it.
  const int stdin_write = std::exchange(in.write, -1);
  std::thread feeder([stdin_write, text = std::move(typed)] {
    std::string_view rest = text;
    while (!rest.empty()) {
      const ssize_t n = ::write(stdin_write, rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(stdin_write);
  });
  auto running =
      std::make_unique<Running>(pid, std::exchange(out.read, -1), std::exchange(err.read, -1), std::move(feeder));
  running->typing_ = typing;
  running->terminal_ = terminal;
  if (terminal >= 0) running->terminal_before_ = terminal_state(terminal);
  return running;
}

Running::Running(pid_t pid, int out, int err, std::thread feeder)
    : pid_(pid), out_(out), err_(err), feeder_(std::move(feeder)) {}

// Reaps the child and joins the threads, which must happen before a joinable std::thread is
// destroyed.
Running::~Running() {
  if (!finished_) (void)finish();
}

// EINTR retries. The same bytes go to err_seen_, the whole history for finish and wait_for_err,
// and to err_pending_, which read_err_line cuts into lines.
bool Running::read_more_err() {
  while (true) {
    char buffer[4096];
    const ssize_t n = ::read(err_, buffer, sizeof buffer);
    if (n > 0) {
      err_seen_.append(buffer, static_cast<std::size_t>(n));
      err_pending_.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0 || errno != EINTR) return false;
  }
}

// Pending "a\nb" returns "a" and keeps "b"; if standard error then ends, that "b" is never handed
// out as a line, yet stays in finish's err.
std::optional<std::string> Running::read_err_line() {
  while (true) {
    if (const auto feed = err_pending_.find('\n'); feed != std::string::npos) {
      std::string line = err_pending_.substr(0, feed);
      err_pending_.erase(0, feed + 1);
      return line;
    }
    if (!read_more_err()) return std::nullopt;
  }
}

// The whole of err_seen_ is searched each time, so text split over two reads is found, and text
// seen before the call returns true at once.
bool Running::wait_for_err(std::string_view text) {
  while (err_seen_.find(text) == std::string::npos) {
    if (!read_more_err()) return false;
  }
  return true;
}

void Running::interrupt() { ::kill(pid_, SIGINT); }

void Running::kill() { ::kill(pid_, SIGKILL); }

void Running::type(std::string_view text) {
  while (typing_ >= 0 && !text.empty()) {
    const ssize_t n = ::write(typing_, text.data(), text.size());
    if (n <= 0) break;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// With WNOHANG, waitid returns 0 and leaves si_pid 0 while the child still runs, so only si_pid
// equal to pid_ counts as ended.
bool Running::ends_within(std::chrono::milliseconds time) {
  return holds_within(time, [this] {
    siginfo_t info{};
    // WNOWAIT leaves the ended program for `finish` to collect.
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
  });
}

// Each /proc fd link is compared with the canonical path; a process already gone or an unreadable
// directory gives false through `error`.
bool Running::has_open(const std::filesystem::path& path) const {
  std::error_code error;
  const auto wanted = std::filesystem::weakly_canonical(path, error);
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", error)) {
    if (std::filesystem::read_symlink(entry.path(), error) == wanted) return true;
  }
  return false;
}

// Only the leading call number is parsed: a process that is running shows "running" there and
// fails the parse. SYS_poll is tested only where the architecture defines it.
bool Running::waits_in_poll() const {
  // The system call a thread is blocked in comes first: "7 0x7ffe... 0x2 0xffffffff ...".
  const std::string call = read_file("/proc/" + std::to_string(pid_) + "/syscall");
  long number = -1;
  if (std::sscanf(call.c_str(), "%ld", &number) != 1) return false;
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

// FIONREAD gives the bytes queued, so a 65536-byte pipe is full at 65536 queued. A failing
// F_GETPIPE_SZ, as on a closed out_ of -1, gives false.
bool Running::stdout_is_full() const {
  int queued = 0;
  const int size = ::fcntl(out_, F_GETPIPE_SZ);
  return size > 0 && ::ioctl(out_, FIONREAD, &queued) == 0 && queued >= size;
}

// finished_ is set first so the destructor never runs this twice. The readers start before waitpid
// so the child cannot stall on a full pipe, and err_seen_ goes first so lines already handed out
// stay in err.
Result Running::finish() {
  finished_ = true;
  Result result;
  std::thread err_reader([&] { result.err = err_seen_ + read_all(err_); });
  std::thread out_reader([&] {
    if (out_ >= 0) result.out = read_all(out_);
  });

  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // A signal's death leaves status at -1: SIGKILL gives status -1 and signal 9.
  if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  if (terminal_ >= 0) {
    result.terminal_before = terminal_before_;
    result.terminal_after = terminal_state(terminal_);
    // The terminal's output ends once no side of the program's remains open.
    ::close(std::exchange(terminal_, -1));
  }
  // The master copy for typing is closed only after the exit, so the program could read typed text
  // to its end.
  if (typing_ >= 0) ::close(std::exchange(typing_, -1));

  out_reader.join();
  err_reader.join();
  feeder_.join();
  if (out_ >= 0) ::close(out_);
  ::close(err_);
  return result;
}

}  // namespace quenlor::e2e
