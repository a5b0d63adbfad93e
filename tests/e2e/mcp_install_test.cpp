// `mcp install` through the built program. The AI apps' own tools are fakes on a PATH of the
// test's own: each records the arguments it was given and ends with the status the test asks
// for. Cursor's configuration is a file under the run's HOME.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "harness.h"

namespace quenlor::e2e {
namespace {

namespace fs = std::filesystem;

// The address that every run without --host is expected to install or print; a run with --host
// gets the same /api/mcp path on that host instead.
const std::string endpoint = "https://app.quenlor.com/api/mcp";

// Gives only the permission bits of `path` (07777 drops the file-type bits, so a regular file with
// mode 0100600 yields 0600). A failed stat records a non-fatal failure and returns 0 from the
// zeroed struct, so the caller's own comparison fails too.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Runs `mcp install` with a PATH whose first folder holds fake claude, codex and code scripts, and
// with the umask fixed so the modes of what the program creates can be checked.
class McpInstall : public ::testing::Test {
protected:
  // With umask 022, a folder the program creates without naming a mode comes out 0755, the value
  // CursorFileIsCreated expects; the old mask is kept for TearDown.
  void SetUp() override {
    old_umask_ = ::umask(022);
    bin_ = quenlor.home() / "bin";
    fs::create_directories(bin_);
    // Each fake writes its arguments, one per line, to {program}.args and prints a line.
    for (const char* program : {"claude", "codex", "code"}) {
      // The fake's name is the name the command looks for on PATH, so `bin_ / program` shadows any
      // real tool further along PATH.
      const fs::path script = bin_ / program;
      // The redirect after the loop truncates {program}.args on each run, so args_of shows only
      // the latest call. The echo goes to standard output, where tests find it ahead of the
      // program's own message. FAKE_STATUS unset gives exit 0.
      std::ofstream(script) << "#!/bin/sh\n"
                               "for arg in \"$@\"; do printf '%s\\n' \"$arg\"; done > \"$0.args\"\n"
                               "echo \"$(basename \"$0\") was here\"\n"
                               "exit ${FAKE_STATUS:-0}\n";
      // Replaces the mode with 0700 so that the kernel runs the script through its #! line.
      fs::permissions(script, fs::perms::owner_all);
    }
  }
  // Puts the umask back so that later tests in the process see the mask they started with.
  void TearDown() override { ::umask(old_umask_); }

  // emplace leaves a PATH the caller passed untouched. Otherwise the fakes come first, and
  // /usr/bin:/bin stay so that the scripts can still find basename.
  Result run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    env.emplace("PATH", bin_.string() + ":/usr/bin:/bin");
    // Every call is an `mcp install`; `args` carries only the flags.
    std::vector<std::string> words = {"mcp", "install"};
    words.insert(words.end(), args.begin(), args.end());
    return quenlor.run(words, {.env = env});
  }

  // The arguments the fake `program` was last run with; empty when it never ran.
  std::string args_of(const char* program) { return read_file(bin_ / (std::string(program) + ".args")); }

  // Cursor's configuration under the run's HOME; nothing here creates it, so each test starts
  // without it.
  fs::path cursor_file() const { return quenlor.home() / ".cursor" / "mcp.json"; }

  // The harness whose home() holds bin_ and the Cursor folder, and whose run() starts the built
  // program.
  Quenlor quenlor;
  fs::path bin_;
  mode_t old_umask_ = 0;
};

// --print only shows what would run: the extra slashes after the host are dropped before /api/mcp
// is added, --print=yes counts as --print, and --json gives the command as an argument list whose
// third item is the whole JSON config as one string.
TEST_F(McpInstall, PrintShowsTheCommandAndRunsNothing) {
  Result r = run({"--client", "claude-code", "--print", "--host", "https://q.example.com//"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "claude mcp add --transport http quenlor https://q.example.com/api/mcp\n");

  r = run({"--client", "vscode", "--print"});
  EXPECT_EQ(r.out, "code --add-mcp '{\"name\":\"quenlor\",\"type\":\"http\",\"url\":\"" + endpoint + "\"}'\n");
  r = run({"--client", "vscode", "--print=yes", "--json"});
  EXPECT_EQ(r.out, "{\"status\":\"printed\",\"client\":\"vscode\",\"url\":\"" + endpoint +
                       "\",\"command\":[\"code\",\"--add-mcp\",\"{\\\"name\\\":\\\"quenlor\\\","
                       "\\\"type\\\":\\\"http\\\",\\\"url\\\":\\\"" +
                       endpoint + "\\\"}\"]}\n");
  // Neither fake ever wrote its .args file, so both reads are empty and so is their sum.
  EXPECT_EQ(args_of("claude") + args_of("code"), "");
}

// --print=false runs the tool. The tool's own line reaches standard output before the program's
// report, and the argument list it received matches the one the report gives.
TEST_F(McpInstall, RunsTheAppsToolAndReportsIt) {
  Result r = run({"--client", "codex", "--print=false"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(args_of("codex"), "mcp\nadd\nquenlor\n--url\n" + endpoint + "\n");
  EXPECT_EQ(r.out,
            "codex was here\nAdded Quenlor to codex. It asks you to sign in the first time it "
            "uses Quenlor.\n");

  // With --json the report is a record whose status comes last; the host's trailing slash is
  // dropped before /api/mcp is added.
  r = run({"--client", "claude-code", "--json", "--host", "http://127.0.0.1:8080/"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(args_of("claude"), "mcp\nadd\n--transport\nhttp\nquenlor\nhttp://127.0.0.1:8080/api/mcp\n");
  EXPECT_EQ(r.out,
            "claude was here\n{\"client\":\"claude-code\",\"url\":\"http://127.0.0.1:8080/api/mcp\","
            "\"command\":[\"claude\",\"mcp\",\"add\",\"--transport\",\"http\",\"quenlor\","
            "\"http://127.0.0.1:8080/api/mcp\"],\"status\":\"installed\"}\n");

  // The app is set up, but an id line needs an id.
  r = run({"--client", "vscode", "--output", "id"});
  // The output mode fails only after the tool has run: the app stays set up (code has an .args
  // file) while the command still ends with status 2.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(args_of("code"), "");
  EXPECT_NE(r.err.find("--output id needs records with an id"), std::string::npos) << r.err;
}

// With FAKE_STATUS=1 the tool ends with status 1. The command fails with INVALID_INPUT and status
// 2, quotes the full command it ran, and, with standard error not a terminal, reports the failure
// as JSON even without --json.
TEST_F(McpInstall, AToolThatFailsOrIsMissing) {
  Result r = run({"--client", "codex"}, {{"FAKE_STATUS", "1"}});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "codex was here\n") << "the tool's own output reaches the terminal first";
  EXPECT_EQ(r.err,
            "{\"error\":{\"code\":\"INVALID_INPUT\",\"message\":\"`codex mcp add quenlor "
            "--url " +
                endpoint +
                "` stopped with exit status: 1. Run it yourself to see "
                "why.\",\"exit_code\":2,\"retryable\":false}}\n");

  // With the fake gone, PATH holds only the system folders, so `claude` is not found. The failure
  // names the command to run elsewhere.
  fs::remove(bin_ / "claude");
  r = run({"--client", "claude-code"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Couldn't find `claude` on this computer. Install claude-code, or run this "
                       "where it is: claude mcp add --transport http quenlor " +
                       endpoint),
            std::string::npos)
      << r.err;
}

// Each way of giving --client or --host wrongly ends with status 2 and the code and message shown.
TEST_F(McpInstall, TheClientFlag) {
  struct Case {
    std::vector<std::string> args;
    std::string code;
    std::string message;
  };
  // A value that is empty ("--client=") or differs only in case ("Cursor") is rejected, as is an
  // empty --host; its message quotes the value, so the quotes appear escaped inside the JSON text.
  const Case cases[] = {
      {{}, "MISSING_INPUT", "mcp install needs client."},
      // A last --client without a value never reaches the command: the parser wants one.
      {{"--client", "codex", "--client"}, "MISSING_INPUT", "--client needs a value."},
      {{"--client", "codex", "--client="},
       "INVALID_INPUT",
       "--client is one of claude-code, codex, cursor, vscode."},
      {{"--client", "Cursor"}, "INVALID_INPUT", "--client is one of claude-code, codex, cursor, vscode."},
      {{"--client", "codex", "--host", ""},
       "INVALID_INPUT",
       "--host must be a Quenlor address such as https://app.quenlor.com (https), not \\\"\\\"."},
  };
  // Code and message are searched as neighbours in the JSON error, so a right code paired with
  // another message fails.
  for (const auto& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("\"code\":\"" + c.code + "\",\"message\":\"" + c.message + "\""), std::string::npos)
        << r.err;
  }
  // The last --client counts.
  EXPECT_EQ(run({"--client", "Cursor", "--client", "codex"}).status, 0);
  // The run with the last --client set to codex did call the codex fake.
  EXPECT_NE(args_of("codex"), "");
}

// With no Cursor file, install writes one holding only the quenlor entry, indented by two spaces
// and ending in a newline.
TEST_F(McpInstall, CursorFileIsCreated) {
  const Result r = run({"--client", "cursor"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Added Quenlor to Cursor (" + cursor_file().string() +
                       "). It asks you to sign in the first time it uses Quenlor.\n");
  EXPECT_EQ(read_file(cursor_file()),
            "{\n  \"mcpServers\": {\n    \"quenlor\": {\n      \"url\": \"" + endpoint + "\"\n    }\n  }\n}\n");
  // The file is 0600 although umask 022 alone would give 0644, so the program sets its mode
  // itself; its new folder gets the umask's 0755.
  EXPECT_EQ(mode_of(cursor_file()), 0600u);
  EXPECT_EQ(mode_of(cursor_file().parent_path()), 0755u);
  // Only mcp.json remains in the folder after the write.
  for (const auto& entry : fs::directory_iterator(cursor_file().parent_path())) {
    EXPECT_EQ(entry.path().filename(), "mcp.json") << "no temporary file is left";
  }
}

// An existing file keeps its other keys in their order ("theme" first, "z" last) and its other
// server; the old quenlor entry is replaced with the endpoint. The file is re-indented by two
// spaces.
TEST_F(McpInstall, CursorFileKeepsEverythingElse) {
  fs::create_directories(cursor_file().parent_path());
  std::ofstream(cursor_file())
      << R"({"theme": "dark", "mcpServers": {"other": {"command": "x"}, "quenlor": {"url": "old"}}, "z": 1})";
  fs::permissions(cursor_file(), fs::perms(0644));

  Result r = run({"--client", "cursor", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"status\":\"installed\",\"client\":\"cursor\",\"url\":\"" + endpoint + "\",\"file\":\"" +
                       cursor_file().string() + "\"}\n");
  EXPECT_EQ(read_file(cursor_file()),
            "{\n  \"theme\": \"dark\",\n  \"mcpServers\": {\n    \"other\": {\n      \"command\": "
            "\"x\"\n    },\n    \"quenlor\": {\n      \"url\": \"" +
                endpoint +
                "\"\n    }\n  },\n"
                "  \"z\": 1\n}\n");
  // The file's existing 0644 mode is kept, not reset to the 0600 a new file gets.
  EXPECT_EQ(mode_of(cursor_file()), 0644u);
}

// --print for Cursor shows the path, a colon and the JSON that would be written, and creates not
// even the .cursor folder. With --json the config comes as an object, not as a string.
TEST_F(McpInstall, CursorPrintChangesNothing) {
  Result r = run({"--client", "cursor", "--print"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, cursor_file().string() +
                       ":\n{\n  \"mcpServers\": {\n    \"quenlor\": {\n"
                       "      \"url\": \"" +
                       endpoint + "\"\n    }\n  }\n}\n");
  EXPECT_FALSE(fs::exists(cursor_file().parent_path()));

  r = run({"--client", "cursor", "--print", "--json"});
  EXPECT_EQ(r.out, "{\"status\":\"printed\",\"client\":\"cursor\",\"url\":\"" + endpoint + "\",\"file\":\"" +
                       cursor_file().string() + "\",\"config\":{\"mcpServers\":{\"quenlor\":{\"url\":\"" +
                       endpoint + "\"}}}}\n");
}

// Each bad file ends the run with status 2 and the message shown, and its bytes stay exactly as
// written: text that isn't a JSON object, mcpServers that isn't an object, and text that isn't
// UTF-8 ("\xff"), which fails while being read rather than parsed.
TEST_F(McpInstall, CursorFilesThatAreLeftAlone) {
  fs::create_directories(cursor_file().parent_path());
  struct Case {
    const char* content;
    std::string message;
  };
  const std::string path = cursor_file().string();
  const Case cases[] = {
      {"", path + " isn't a JSON object, so it was left alone. Fix it, or add Quenlor with --print."},
      {"[1]", path + " isn't a JSON object, so it was left alone. Fix it, or add Quenlor with --print."},
      {"{\"a\": ", path + " isn't a JSON object, so it was left alone. Fix it, or add Quenlor with --print."},
      {"{\"mcpServers\": []}", "mcpServers in " + path + " isn't an object."},
      {"\xff", "Couldn't read " + path + ": stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    // Opening with ofstream truncates the file, so the previous case's content never leaks into
    // this one.
    std::ofstream(cursor_file()) << c.content;
    const Result r = run({"--client", "cursor"});
    EXPECT_EQ(r.status, 2) << c.content;
    EXPECT_NE(r.err.find("\"message\":\"" + c.message + "\""), std::string::npos) << c.content << "\n" << r.err;
    EXPECT_EQ(read_file(cursor_file()), c.content);
  }
}

// A symlinked Cursor file is never written through: install fails and the link and its target stay
// as they were, while --print still reads through the link.
TEST_F(McpInstall, ALinkIsReadForPrintButNeverReplaced) {
  fs::create_directories(cursor_file().parent_path());
  const fs::path real = quenlor.home() / "real.json";
  std::ofstream(real) << R"({"mcpServers": {"kept": {}}})";
  fs::create_symlink(real, cursor_file());

  Result r = run({"--client", "cursor"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(
      r.err.find(cursor_file().string() + " is a link, so it was left alone. Add Quenlor yourself (see --print)."),
      std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_symlink(cursor_file()));
  EXPECT_EQ(read_file(real), R"({"mcpServers": {"kept": {}}})");

  r = run({"--client", "cursor", "--print"});
  EXPECT_EQ(r.status, 0);
  // The printed config carries the target's "kept" server, with a comma after it because the
  // quenlor entry follows.
  EXPECT_NE(r.out.find("\"kept\": {},"), std::string::npos) << r.out;
}

// An empty HOME counts as no home folder: the Cursor file can't be located and the run ends with
// status 2.
TEST_F(McpInstall, NoHomeFolder) {
  const Result r = run({"--client", "cursor"}, {{"HOME", ""}});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Couldn't find your home folder (HOME)."), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quenlor::e2e
