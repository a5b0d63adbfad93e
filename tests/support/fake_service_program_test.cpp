// The fake service as a program: started with a script, it prints its port, answers as
// scripted, records each request as a JSON line and stops on SIGTERM.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "json/parse.h"
#include "platform/http_client.h"

extern char** environ;

namespace quenlor::test {
namespace {

namespace fs = std::filesystem;
using platform::HttpClient;
using platform::HttpRequest;

// The scripted replies are used in order and "always" answers every later request; a request to a
// route not in the script gets 404, as the test below expects: 200, then 503 twice, then 404.
constexpr const char* script = R"({"routes": [
  {"method": "POST", "path": "/api/mcp",
   "replies": [{"status": 200, "headers": {"Mcp-Session": "s1"}, "events": [{"jsonrpc": "2.0", "id": 1}]}],
   "always": {"status": 503, "headers": {"Retry-After": "2"}, "json": {"code": "SERVICE_UNAVAILABLE"}}}
]})";

class FakeServiceProgram {
public:
  // The port is the program's first line of output; it stays empty when the pipe or the spawn
  // fails, and the test's first assertion catches that.
  FakeServiceProgram(const fs::path& script_path, const fs::path& record_path) {
    int out[2];
    // Both pipe ends close on exec, so the child keeps only the copy made on its standard output.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string script_arg = script_path.string();
    std::string record_arg = record_path.string();
    char* argv[] = {const_cast<char*>(FAKE_SERVICE_PROGRAM), script_arg.data(), record_arg.data(), nullptr};
    if (::posix_spawn(&pid_, FAKE_SERVICE_PROGRAM, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The write end is closed before reading, so if the child exits or never starts, the read
    // reaches end of file and does not block.
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    port_ = line;
  }
  FakeServiceProgram(const FakeServiceProgram&) = delete;
  FakeServiceProgram& operator=(const FakeServiceProgram&) = delete;
  ~FakeServiceProgram() { stop(); }

  // Returns the raw wait status, so 0 means a normal exit with code 0. pid_ is set to -1, so a
  // second call and the destructor do nothing.
  int stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(std::exchange(pid_, -1), &status, 0);
    return status;
  }
  std::string url(const char* path) const { return "http://127.0.0.1:" + port_ + path; }
  const std::string& port() const { return port_; }

private:
  pid_t pid_ = -1;
  std::string port_;
};

TEST(FakeServiceProgramTest, AnswersFromItsScriptAndRecordsEveryRequest) {
  // The folder name carries the process id, so test processes running side by side use separate
  // folders.
  fs::path folder = fs::temp_directory_path() / ("quenlor-fake-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "script.json") << script;

  FakeServiceProgram program(folder / "script.json", folder / "record.ndjson");
  ASSERT_FALSE(program.port().empty());

  auto runtime = platform::Runtime::create().value();
  auto client = HttpClient::create(*runtime).value();
  auto post = [&] {
    HttpRequest request("POST", program.url("/api/mcp?x=1"));
    request.header("content-type", "application/json");
    request.body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call"})";
    return runtime->run(client.send(std::move(request)));
  };
  auto first = post();
  auto second = post();
  auto third = post();
  auto unknown = runtime->run(client.send(HttpRequest("GET", program.url("/nowhere"))));

  ASSERT_TRUE(first && second && third && unknown);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->content_type(), "text/event-stream");
  EXPECT_EQ(first->header("mcp-session"), "s1");
  // The reply's one scripted event arrives as a server-sent event: a "data:" line followed by a
  // blank line.
  EXPECT_EQ(first->body, "data: {\"jsonrpc\":\"2.0\",\"id\":1}\n\n");
  EXPECT_EQ(second->status, 503);
  EXPECT_EQ(second->header("retry-after"), "2");
  EXPECT_EQ(second->body, R"({"code":"SERVICE_UNAVAILABLE"})");
  EXPECT_EQ(third->status, 503);
  EXPECT_EQ(unknown->status, 404);

  // The record is read only after the program has exited.
  EXPECT_EQ(program.stop(), 0);
  std::ifstream record(folder / "record.ndjson");
  std::string line;
  std::vector<boost::json::value> lines;
  while (std::getline(record, line)) lines.push_back(json::parse(line).value());
  // Four lines, one per request; the unknown route is recorded too.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].at("method"), "POST");
  EXPECT_EQ(lines[0].at("target"), "/api/mcp?x=1");
  EXPECT_EQ(lines[0].at("body"), R"({"jsonrpc":"2.0","id":1,"method":"tools/call"})");
  EXPECT_EQ(lines[0].at("connection"), 1);
  EXPECT_EQ(lines[0].at("headers").at(0), (boost::json::array{"Host", "127.0.0.1:" + program.port()}));
  EXPECT_EQ(lines[3].at("target"), "/nowhere");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace quenlor::test
