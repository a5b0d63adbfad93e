/*
 * Runs `mcp install`. The handler checks --client, builds the endpoint from the resolved issuer,
 * and then takes one of two paths. Claude Code, Codex and VS Code run their own tool as a child
 * process. Cursor's file is read, rebuilt and replaced. On both paths --print stops before
 * anything changes. Table format gets sentences; every other format gets one JSON record with a
 * status of "printed" or "installed".
 */
#include "cli/mcp_install/mcp_install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "cli/command_line.h"
#include "cli/mcp_install/cursor_config.h"
#include "cli/mcp_install/mcp_clients.h"
#include "cli/help/finished.h"
#include "cli/host.h"
#include "cli/interrupt.h"
#include "cli/writers.h"
#include "platform/files.h"
#include "platform/process.h"

namespace quenlor::cli::mcp_install {
namespace {

using Result = std::expected<ExitKind, Failure>;

// Only table output is written as text for people; every other format gets the JSON record.
bool for_people(const Invocation& invocation) { return invocation.output.mode.format == Format::table; }

Result print(const Invocation& invocation, std::string_view text) {
  return help::finished(print_stdout(invocation.output, text));
}

Result emit_record(const Invocation& invocation, boost::json::object record) {
  const boost::json::value value = std::move(record);
  return help::finished(emit_result(invocation.output, Payload::record(value)));
}

boost::json::array command_array(const std::vector<std::string>& argv) {
  boost::json::array out;
  for (const auto& arg : argv) out.emplace_back(arg);
  return out;
}

// The home folder: HOME, else USERPROFILE, whichever is set and not empty.
std::optional<std::string> home_folder(const Invocation& invocation) {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    if (auto value = non_empty_var(invocation.env, name)) return value;
  }
  return std::nullopt;
}

// With --print, the command is only shown. Otherwise the tool is run and waited for on the
// runtime's loop, and its exit status decides between a failure and an "installed" result.
platform::Task<Result> install_with_tool(Invocation& invocation, McpClient client, std::string_view name,
                                         const std::string& url, bool print_only) {
  const auto argv = mcp_add_command(client, url);
  const std::string shown = shown_command(argv);
  if (print_only) {
    if (for_people(invocation)) co_return print(invocation, shown + "\n");
    boost::json::object printed;
    printed.emplace("status", "printed");
    printed.emplace("client", name);
    printed.emplace("url", url);
    printed.emplace("command", command_array(argv));
    co_return emit_record(invocation, std::move(printed));
  }

  // A run_child result that holds no status is reported as the program not being found, with the
  // shown command so the user can run it elsewhere.
  const auto status = co_await platform::run_child(invocation.runtime, argv);
  if (!status) {
    co_return std::unexpected(
        Failure("INVALID_INPUT", fmt::format("Couldn't find `{}` on this computer. Install {}, or run this "
                                             "where it is: {}",
                                             argv.front(), name, shown)));
  }
  // The tool started but did not succeed; its status text goes into the message.
  if (!status->success()) {
    co_return std::unexpected(Failure(
        "INVALID_INPUT", fmt::format("`{}` stopped with {}. Run it yourself to see why.", shown, status->text())));
  }

  if (for_people(invocation)) {
    co_return print(invocation, fmt::format("Added Quenlor to {}. It asks you to sign in the first "
                                            "time it uses Quenlor.\n",
                                            name));
  }
  boost::json::object installed;
  installed.emplace("client", name);
  installed.emplace("url", url);
  installed.emplace("command", command_array(argv));
  installed.emplace("status", "installed");
  co_return emit_record(invocation, std::move(installed));
}

// lstat looks at the path itself, so a symbolic link is seen even when its target is missing.
bool is_link(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The permission bits of an existing file, else 0600.
mode_t mode_for(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return info.st_mode & 07777;
  return 0600;
}

// Creates the folder if needed, then writes through a temporary next to the file, for example
// "mcp.json.quenlor-4242" for process 4242. The temporary is in the same folder as the file, and
// the folder is synced after the replace.
std::expected<void, platform::IoError> write_config(const std::filesystem::path& path, std::string_view content) {
  const auto folder = path.parent_path();
  if (auto made = platform::make_folders(folder, 0777); !made) return made;
  const auto temporary = folder / (path.filename().native() + ".quenlor-" + std::to_string(::getpid()));
  if (auto replaced = platform::replace_file(path, temporary, content, mode_for(path)); !replaced) {
    return replaced;
  }
  platform::sync_folder(folder);
  return {};
}

// The steps come in this order: find home, read, rebuild, then either print, or refuse a link and
// write. The link check comes after --print, so --print still works when the file is a link.
Result install_in_cursor(const Invocation& invocation, const std::string& url, bool print_only) {
  const auto home = home_folder(invocation);
  if (!home) return std::unexpected(Failure("INVALID_INPUT", "Couldn't find your home folder (HOME)."));
  const auto path = cursor_config_path(*home);
  const std::string path_text = path.native();

  // The read is limited to cursor_config_limit. Its value is passed on as an optional, so a
  // missing file reaches cursor_config_with as none.
  const auto existing = platform::read_regular_text_file(path, cursor_config_limit);
  if (!existing)
    return std::unexpected(
        Failure("INVALID_INPUT", fmt::format("Couldn't read {}: {}", path_text, existing.error().text())));
  auto config = cursor_config_with(*existing, url);
  if (!config) {
    // The two problems get their own messages; only the whole-file one points to --print.
    if (config.error() == CursorConfigProblem::servers_not_an_object) {
      return std::unexpected(
          Failure("INVALID_INPUT", fmt::format("mcpServers in {} isn't an object.", path_text)));
    }
    return std::unexpected(
        Failure("INVALID_INPUT",
                fmt::format("{} isn't a JSON object, so it was left alone. Fix it, or add Quenlor with --print.",
                            path_text)));
  }
  const std::string content = cursor_config_text(*config);

  if (print_only) {
    // Shows the file's displayed path, a colon, and then the full new text, which ends in a line
    // break.
    if (for_people(invocation)) return print(invocation, shown_path(path) + ":\n" + content);
    boost::json::object printed;
    printed.emplace("status", "printed");
    printed.emplace("client", "cursor");
    printed.emplace("url", url);
    printed.emplace("file", path_text);
    printed.emplace("config", std::move(*config));
    return emit_record(invocation, std::move(printed));
  }

  // A link is not replaced, because replacing it would put a plain file where the link was.
  if (is_link(path)) {
    return std::unexpected(Failure(
        "INVALID_INPUT",
        fmt::format("{} is a link, so it was left alone. Add Quenlor yourself (see --print).", path_text)));
  }
  if (auto written = write_config(path, content); !written) {
    return std::unexpected(
        Failure("INVALID_INPUT", fmt::format("Couldn't write {}: {}", path_text, written.error().text())));
  }
  // The file is replaced whole or not at all; the interrupt that came meanwhile ends the command.
  if (auto going_on = unless_interrupted(invocation.runtime); !going_on) return std::unexpected(going_on.error());

  if (for_people(invocation)) {
    return print(invocation, fmt::format("Added Quenlor to Cursor ({}). It asks you to sign in "
                                         "the first time it uses Quenlor.\n",
                                         shown_path(path)));
  }
  boost::json::object installed;
  installed.emplace("status", "installed");
  installed.emplace("client", "cursor");
  installed.emplace("url", url);
  installed.emplace("file", path_text);
  return emit_record(invocation, std::move(installed));
}

}  // namespace

// Checks run in this order: --client is present, --client names a known app, and the issuer
// resolves. So a bad client name fails before the issuer is looked up.
platform::Task<CommandResult> handler(Invocation& invocation) {
  const auto& flags = invocation.line.flags;
  const auto name = flag_value(flags, "client");
  if (!name) co_return std::unexpected(Failure::missing_inputs("mcp install", {"client"}));
  const auto client = parse_mcp_client(*name);
  if (!client) {
    // The names are joined with ", ", giving "--client is one of claude-code, codex, cursor,
    // vscode.".
    co_return std::unexpected(
        Failure("INVALID_INPUT", fmt::format("--client is one of {}.", fmt::join(mcp_client_names, ", "))));
  }

  auto issuer = resolve_issuer(invocation);
  if (!issuer) co_return std::unexpected(std::move(issuer.error()));
  const std::string url = mcp_endpoint(issuer->text());
  const bool print_only = flag_set(flags, "print");

  // The Cursor path does no waiting on the loop, so it is called directly; the tool path is
  // awaited.
  if (*client == McpClient::cursor) co_return install_in_cursor(invocation, url, print_only);
  co_return co_await install_with_tool(invocation, *client, *name, url, print_only);
}

}  // namespace quenlor::cli::mcp_install
