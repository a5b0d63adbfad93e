#pragma once
// How the run talks to whoever runs it: whether an AI agent is at the other end, whether it may
// prompt, the output format, the pager, progress events, and the size that tables may take.
// Flags win over the terminals, which win over the environment.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/environment.h"
#include "failures/failure.h"
#include "output/mode.h"
#include "platform/terminal.h"

namespace quenlor::cli {

// What the command line asks for.
struct ModeFlags {
  bool json = false;
  bool no_input = false;
  bool interactive = false;
  bool progress_json = false;      // --progress json
  std::optional<Format> format{};  // --output
};

// What the process is attached to, as far as the mode depends on it.
struct TerminalInfo {
  bool stdin_tty = false;
  bool stdout_tty = false;
};

// The three standard streams as found at start-up, and the size of the first of standard output,
// standard error and standard input that is a terminal reporting one.
struct Terminals {
  bool stdin_tty = false;
  bool stdout_tty = false;
  bool stderr_tty = false;
  std::optional<platform::TerminalSize> size{};

  static Terminals probe();
};

struct Mode {
  std::optional<std::string> pager{};  // shell command that pages long table output
  std::optional<std::string> agent{};  // the detected agent's name
  std::string agent_source{};          // the variable that revealed the agent
  bool prompts = false;                // the command may ask questions on the terminal
  bool progress_json = false;          // progress events go to stderr as JSON lines
  Format format = Format::table;

  friend bool operator==(const Mode&, const Mode&) = default;
};

// The settings every writer takes.
struct Output {
  static constexpr std::uint64_t unlimited_width = (std::uint64_t{1} << 62) - 1;

  Mode mode;
  std::optional<std::vector<std::string>> fields;  // --fields paths; none without --fields
  std::uint64_t width = unlimited_width;           // columns tables may use
  std::uint64_t height = 40;                       // the screen's rows, for the pager
  bool pretty = false;                             // JSON is pretty-printed
  // The command takes --all, so the "More:" line under a list page may offer it.
  bool takes_all = false;
  // Standard output has gone away; set by the writer after a broken pipe, read by every writer.
  mutable bool stdout_closed = false;

  // From the mode, the --fields text, the terminals and the environment (COLUMNS, LINES).
  static Output create(const Mode& mode, std::optional<std::string_view> fields, const Terminals& terminals,
                       const Env& env);
};

// The mode of a parsed command line (`flags`), or, on the failure road before a command line
// exists, of a plain scan of the raw words. Fails only on a bad --output value.
std::expected<Mode, Failure> resolve_mode(const GlobalFlags* flags, std::span<const std::string> raw_words,
                                          const Terminals& terminals, const Env& env);

// The decisions from what the command line asks for, the terminals and the environment.
Mode detect_mode(const ModeFlags& flags, const TerminalInfo& terminal, const Env& env);

// The --fields parts: split at ',', each trimmed of white space, empty parts dropped.
std::vector<std::string> split_fields(std::string_view text);

}  // namespace quenlor::cli
