/*
 * Works out the run's mode and output settings. An agent is detected from the environment; then
 * the prompt wish, format, prompts and pager are decided in turn, with flags first, then
 * environment variables, then defaults that depend on the terminals and CI. The output's width and
 * height come from the terminal size, else from COLUMNS and LINES.
 */
#include "cli/mode.h"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/number_text.h"
#include "unicode/white_space.h"

namespace quenlor::cli {

namespace {

// An agent name has 1 to 64 bytes, all ASCII letters, digits, '-' or '_'.
bool valid_agent_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || base::is_digit(c) || c == '-' || c == '_';
  });
}

struct Agent {
  std::string name;
  std::string source;
};

// The explicit variables come first, but only with a valid name; an invalid value falls through to
// the hints. The hints are tried in table order, and each one counts when it is set, not empty and
// not "0".
std::optional<Agent> detect_agent(const Env& env) {
  for (std::string_view variable : {"QUENLOR_AGENT", "AI_AGENT"}) {
    auto value = env(variable);
    if (value && valid_agent_name(*value)) return Agent{std::move(*value), std::string(variable)};
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> hints{{
      {"AGENT", "agent"},
      {"CLAUDECODE", "claude-code"},
      {"CODEX_CI", "codex"},
      {"CODEX_THREAD_ID", "codex"},
      {"GEMINI_CLI", "gemini-cli"},
      {"CURSOR_AGENT", "cursor"},
  }};
  for (const auto& [variable, name] : hints) {
    auto value = env(variable);
    if (!value || value->empty() || *value == "0") continue;
    // AGENT alone may give its own value as the name; "1", "true" or an invalid name give "agent"
    // instead.
    if (variable == "AGENT" && valid_agent_name(*value) && *value != "1" && *value != "true") {
      return Agent{std::move(*value), std::string(variable)};
    }
    return Agent{std::string(name), std::string(variable)};
  }
  return std::nullopt;
}

// An empty QUENLOR_PAGER is not overridden by PAGER, so it gives the default. "cat" means no pager
// at all.
std::optional<std::string> choose_pager(const Env& env) {
  std::optional<std::string> value = env("QUENLOR_PAGER");
  if (!value) value = env("PAGER");
  if (!value || value->empty()) return std::string("less -FRX");
  if (*value == "cat") return std::nullopt;
  return value;
}

}  // namespace

// The size is taken from the first terminal that reports one, checking stdout, then stderr, then
// stdin.
Terminals Terminals::probe() {
  Terminals t;
  t.stdin_tty = platform::is_terminal(0);
  t.stdout_tty = platform::is_terminal(1);
  t.stderr_tty = platform::is_terminal(2);
  for (const auto& [fd, tty] : {std::pair{1, t.stdout_tty}, {2, t.stderr_tty}, {0, t.stdin_tty}}) {
    if (!tty) continue;
    if ((t.size = platform::terminal_size(fd))) break;
  }
  return t;
}

Mode detect_mode(const ModeFlags& flags, const TerminalInfo& terminal, const Env& env) {
  Mode mode;
  if (auto agent = detect_agent(env)) {
    mode.agent = std::move(agent->name);
    mode.agent_source = std::move(agent->source);
  }
  const bool ci = mode::truthy(env("CI"));
  const bool dumb = env("TERM") == "dumb";

  // --no-input wins over --interactive, both flags win over the two variables, and with none of
  // them set there is no request.
  std::optional<bool> prompt_request;
  if (flags.no_input) {
    prompt_request = false;
  } else if (flags.interactive) {
    prompt_request = true;
  } else if (mode::truthy(env("QUENLOR_NO_INPUT"))) {
    prompt_request = false;
  } else if (mode::truthy(env("QUENLOR_INTERACTIVE"))) {
    prompt_request = true;
  }
  // A detected agent counts as quiet unless prompts were asked for explicitly.
  const bool quiet_agent = mode.agent && prompt_request != true;

  if (flags.format) {
    mode.format = *flags.format;
  } else if (flags.json) {
    mode.format = Format::json;
  } else if (auto word = env("QUENLOR_OUTPUT"); word && mode::parse_format(*word)) {
    mode.format = *mode::parse_format(*word);
  } else {
    // With no flag and no valid QUENLOR_OUTPUT, a quiet agent gets JSON and everyone else gets a
    // table.
    mode.format = quiet_agent ? Format::json : Format::table;
  }
  const bool table = mode.format == Format::table;

  // Prompts need table output and both stdin and stdout on a terminal. Without an explicit request
  // they are also off for agents and in CI; with a request they are on even for an agent.
  mode.prompts = prompt_request != false && table && terminal.stdin_tty && terminal.stdout_tty &&
                 (prompt_request == true || (!mode.agent && !ci));

  // Without a pager, mode.pager stays none; "cat" also yields none.
  if (table && terminal.stdout_tty && !ci && !dumb && !quiet_agent) mode.pager = choose_pager(env);
  mode.progress_json = flags.progress_json;
  return mode;
}

std::expected<Mode, Failure> resolve_mode(const GlobalFlags* flags, std::span<const std::string> raw_words,
                                          const Terminals& terminals, const Env& env) {
  ModeFlags mode_flags;
  if (flags != nullptr) {
    if (flags->output) {
      mode_flags.format = mode::parse_format(*flags->output);
      if (!mode_flags.format) {
        return std::unexpected(Failure(
            "INVALID_INPUT", fmt::format("--output is {}, not {}.", mode::format_choices.view(), *flags->output)));
      }
    }
    mode_flags.json = flags->json;
    mode_flags.no_input = flags->no_input;
    mode_flags.interactive = flags->interactive;
    mode_flags.progress_json = flags->progress.has_value();
  } else {
    // Before parsing, only these exact words are seen. "--output json" as two words does not set
    // json here.
    for (const std::string& word : raw_words) {
      if (word == "--json" || word == "--output=json" || word == "--output=ndjson") {
        mode_flags.json = true;
      }
      if (word == "--no-input") mode_flags.no_input = true;
    }
  }
  const TerminalInfo info{.stdin_tty = terminals.stdin_tty, .stdout_tty = terminals.stdout_tty};
  return detect_mode(mode_flags, info, env);
}

// Width comes from the terminal size, else from COLUMNS, with LINES defaulting to 40. Width is
// clamped to 40 through 400, so COLUMNS=20 gives 40. A terminal with no known size gives 100, and
// stdout that is not a terminal gives unlimited width.
Output Output::create(const Mode& mode, std::optional<std::string_view> fields, const Terminals& terminals,
                      const Env& env) {
  Output output;
  output.mode = mode;
  if (fields) output.fields = split_fields(*fields);

  std::optional<std::pair<std::uint64_t, std::uint64_t>> size;
  if (terminals.size) {
    size = {terminals.size->columns, terminals.size->rows};
  } else if (auto columns = env_u64(env, "COLUMNS")) {
    size = {*columns, env_u64(env, "LINES").value_or(40)};
  }
  if (!terminals.stdout_tty) {
    output.width = unlimited_width;
  } else if (size) {
    output.width = std::clamp<std::uint64_t>(size->first, 40, 400);
  } else {
    output.width = 100;
  }
  // Height is at least 5, and 40 when no size is known.
  output.height = size ? std::max<std::uint64_t>(size->second, 5) : 40;
  output.pretty = terminals.stdout_tty && mode.format == Format::json;
  return output;
}

// An example: " a, ,b " gives ["a", "b"], and empty text gives no parts.
std::vector<std::string> split_fields(std::string_view text) {
  std::vector<std::string> parts;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view part = unicode::trim(text.substr(0, comma));
    if (!part.empty()) parts.emplace_back(part);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return parts;
}

}  // namespace quenlor::cli
