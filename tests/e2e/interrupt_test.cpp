// Ctrl-C ends the command at once wherever it waits: at a prompt, for another process's save of
// the settings, for a child. CANCELLED "Stopped.", exit 130, printed once in the run's output
// mode; nothing is sent or saved after it, and the terminal is left as it was found.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fake_service.h"
#include "harness.h"

namespace quenlor::e2e {
namespace {

using namespace std::chrono_literals;
using test::RecordedRequest;
using test::Reply;

constexpr std::string_view client_id = "3f0c2a6e-1b7d-4c58-9e21-7a4d5b6c8e90";
constexpr std::string_view stopped_json =
    R"({"error":{"code":"CANCELLED","message":"Stopped.","exit_code":130,"retryable":false}})"
    "\n";
constexpr std::string_view stopped_text = "error: Stopped.\n";
// How long a save of the settings waits for another process's save to end.
constexpr auto settings_lock_patience = 5s;

class Interrupt : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string metadata = fmt::format(R"({{"issuer":"{0}","authorization_endpoint":"{0}/oauth/authorize",)"
                                             R"("token_endpoint":"{0}/oauth/token"}})",
                                             service.url());
    service.handle("GET", "/.well-known/oauth-authorization-server",
                   [metadata](const RecordedRequest&) { return Reply::json(200, metadata); });
    service.handle("POST", "/oauth/token", [](const RecordedRequest&) {
      return Reply::json(200, R"({"access_token":"at-1","token_type":"Bearer","expires_in":3600})");
    });
    const std::string listing = fmt::format(R"({{"data":[{{"id":"{}","name":"Kestro"}}]}})", client_id);
    service.handle("GET", "/api/v1/clients",
                   [listing](const RecordedRequest&) { return Reply::json(200, listing); });
  }

  test::FakeService service;
  Quenlor quenlor;
};

TEST_F(Interrupt, CtrlCAtAPromptStopsTheCommandAtOnce) {
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::string prompt;  // how standard error ends while the program waits for the answer
    bool signed_in;      // a service token in the environment
    bool human;          // standard error is a terminal: the failure is text for a person
  };
  const std::string paste_prompt =
      "After you allow it, the browser ends on a 127.0.0.1 page that may not load. Paste that "
      "page's address here: ";
  const Case cases[] = {
      {"a missing field", {"tasks", "get"}, "taskId: ", true, false},
      {"a one-of choice",
       {"clients", "create", "--name", "Acme"},
       "  One of: individual, business\nkind: ",
       true,
       true},
      {"the confirmation, after a client's name was looked up",
       {"op", "run", "clients.reactivateClient", "--client-id", "Kestro"},
       fmt::format("  clientId: {}\nGo ahead? [y/N] ", client_id),
       true,
       false},
      {"the paste prompt of a sign-in",
       {"auth", "login", "--paste", "--store", "file", "--json"},
       paste_prompt,
       false,
       false},
      {"the paste prompt, for a person",
       {"auth", "login", "--paste", "--store", "file"},
       paste_prompt,
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options{.env = {{"QUENLOR_HOST", service.url()}, {"QUENLOR_PAGER", "cat"}},
                       .stderr_terminal = c.human,
                       .terminal = true,
                       .keep_terminal_open = true};
    if (c.signed_in) options.env.emplace("QUENLOR_TOKEN", "svc-token");

    auto run = quenlor.start(c.words, options);
    ASSERT_TRUE(run->wait_for_err(c.prompt)) << "no prompt";
    const std::size_t sent = service.requests().size();
    run->interrupt();
    // An interrupt that went unheard would leave the prompt waiting: the end of input then ends
    // it, with another failure than the interrupt's.
    if (!run->ends_within(20s)) run->type("\x04");
    const Result r = run->finish();

    EXPECT_EQ(r.status, 130) << r.err;
    // For a person the failure stands on a line of its own, below the prompt it cut short.
    const std::string failure = c.human ? "\n" + std::string(stopped_text) : std::string(stopped_json);
    EXPECT_TRUE(r.err.ends_with(c.prompt + failure)) << r.err;
    EXPECT_EQ(r.err.find("Stopped"), r.err.rfind("Stopped")) << "printed once: " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(service.requests().size(), sent) << "sent after the interrupt";
    EXPECT_EQ(r.terminal_after, r.terminal_before);
    EXPECT_FALSE(std::filesystem::exists(quenlor.config_dir() / "config.json"));
  }

  // The end of input at a prompt is shown the same way.
  RunOptions options{.env = {{"QUENLOR_HOST", service.url()}, {"QUENLOR_TOKEN", "svc-token"}},
                     .stderr_terminal = true,
                     .terminal = true,
                     .keep_terminal_open = true};
  auto run = quenlor.start({"tasks", "get"}, options);
  ASSERT_TRUE(run->wait_for_err("taskId: "));
  run->type("\x04");
  const Result r = run->finish();
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_TRUE(r.err.ends_with("taskId: \nerror: Stopped: no answer.\n")) << r.err;

  // An answer piped in shows nowhere on the terminal: its line feed does not end the question's
  // line there, and the failure after it starts on a line of its own.
  const Result piped = quenlor.run(
      {"auth", "login", "--paste", "--store", "file", "--host", service.url()},
      {.stdin_text = "http://127.0.0.1:8976/oauth/callback?code=c&state=not-this-sign-ins\n", .stderr_terminal = true});
  EXPECT_EQ(piped.status, 1) << piped.err;
  EXPECT_NE(piped.err.find(paste_prompt + "\nerror: "), std::string::npos) << piped.err;
}

// A wait that holds the command's thread outside the runtime's loop is left on the interrupt as
// well: the wait for another process's save of the settings (up to its patience), for a token
// typed at the terminal, and for a child that does not end (an AI app's tool that ignores
// Ctrl-C). Each is interrupted once a sign shows that the program waits, and must end well within
// half the settings lock's patience.
TEST_F(Interrupt, CtrlCEndsAWaitForALockOrAChildAtOnce) {
  const auto bin = quenlor.home() / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(quenlor.config_dir());
  const auto started = quenlor.home() / "tool-started";
  const auto ended = quenlor.home() / "tool-ended";
  // The AI app's tool: it ignores the interrupt and runs for a minute unless told to stop, or
  // until the test's folder is gone. It lets go of the program's output at once, so that the
  // run's output ends with the program.
  std::ofstream(bin / "claude") << "#!/bin/sh\ntrap '' INT\nexec >/dev/null 2>&1\n: > '" << started.string()
                                << "'\ni=0; while [ -d '" << bin.string() << "' ] && [ ! -e '"
                                << (quenlor.home() / "release").string()
                                << "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n: > '" << ended.string()
                                << "'\n";
  std::filesystem::permissions(bin / "claude", std::filesystem::perms::owner_all);

  // Another process holds the lock that every save of the settings takes.
  const auto lock_path = quenlor.config_dir() / "config.json.lock";
  const int held = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  struct Case {
    std::string name;
    std::vector<std::string> words;
    RunOptions options;
    std::function<bool(const Running&)> waiting;  // whether the program is in the wait by now
  };
  const auto at_the_lock = [&](const Running& run) { return run.has_open(lock_path); };
  const auto reading = [](const Running& run) { return run.waits_in_poll(); };
  const auto tool_started = [&](const Running&) { return std::filesystem::exists(started); };
  const std::vector<Case> cases = {
      {"the settings lock, for a sign-in",
       {"auth", "login", "--with-token", "--store", "file", "--host", service.url(), "--json"},
       {.stdin_text = "tok\n"},
       at_the_lock},
      {"the settings lock, for a person's sign-in in a table",
       {"auth", "login", "--with-token", "--store", "file", "--host", service.url()},
       {.stdin_text = "tok\n", .stderr_terminal = true},
       at_the_lock},
      {"a token typed at the terminal",
       {"auth", "login", "--with-token", "--store", "file", "--host", service.url(), "--json"},
       {.terminal = true, .keep_terminal_open = true},
       reading},
      {"an AI app's tool",
       {"mcp", "install", "--client", "claude-code", "--host", service.url(), "--json"},
       {.env = {{"PATH", bin.string() + ":/usr/bin:/bin"}}},
       tool_started},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = quenlor.start(c.words, c.options);
    ASSERT_TRUE(eventually([&] { return c.waiting(*run); })) << "the program never waited";
    const auto signalled = std::chrono::steady_clock::now();
    run->interrupt();
    // An interrupt that went unheard would leave the token's read waiting: the end of input then
    // ends it.
    const bool ended_by_itself = run->ends_within(60s);
    const auto took = std::chrono::steady_clock::now() - signalled;
    if (!ended_by_itself) run->type("\x04");
    const Result r = run->finish();
    EXPECT_TRUE(ended_by_itself) << "the run waited to the end of the wait";
    EXPECT_LT(took, settings_lock_patience / 2) << "the run ended only when the wait did";
    EXPECT_EQ(r.status, 130) << "signal " << r.signal << "\n" << r.err;
    EXPECT_TRUE(r.err.ends_with(c.options.stderr_terminal ? stopped_text : stopped_json)) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(quenlor.config_dir() / "config.json")) << "nothing saved";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(quenlor.config_dir()), {}), 1)
        << "no sign-in left behind: only the lock file is there";
  }
  EXPECT_FALSE(std::filesystem::exists(ended)) << "the tool was waited for to its end";
  std::ofstream(quenlor.home() / "release").close();
  ::close(held);
}

// A write that waits for a reader who never reads (standard output a pipe that nobody reads) is
// left on the interrupt: the command ends as stopped at once, in JSON and in a table, and also
// when standard error, where its failure goes, is just as full.
TEST_F(Interrupt, CtrlCEndsAWriteThatNobodyReads) {
  std::string records;
  for (int i = 0; i < 40000; ++i) {
    records += fmt::format(R"({}{{"id":"{:08x}-1b7d-4c58-9e21-7a4d5b6c8e90","name":"Client {}"}})", i == 0 ? "" : ",",
                           i, i);
  }
  const std::string listing = R"({"data":[)" + records + "]}";
  struct Case {
    std::string name;
    std::vector<std::string> words;
    bool stderr_full;
  };
  const Case cases[] = {
      {"json", {"clients", "list", "--json"}, false},
      {"a table", {"clients", "list"}, false},
      {"standard error full as well", {"clients", "list", "--json"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.script("GET", "/api/v1/clients", Reply::json(200, listing));
    auto run = quenlor.start(c.words, {.env = {{"QUENLOR_HOST", service.url()}, {"QUENLOR_TOKEN", "svc-token"}},
                                       .stderr_to_stdout = c.stderr_full});
    ASSERT_TRUE(eventually([&] { return run->stdout_is_full(); })) << "the output never filled its pipe";
    const auto signalled = std::chrono::steady_clock::now();
    run->interrupt();
    const bool ended = run->ends_within(60s);
    const auto took = std::chrono::steady_clock::now() - signalled;
    const Result r = run->finish();  // reads the output, which lets a write that waited go on
    EXPECT_TRUE(ended) << "the write waited for a reader";
    EXPECT_LT(took, settings_lock_patience / 2);
    EXPECT_EQ(r.status, 130) << "signal " << r.signal << "\n" << r.err;
    if (!c.stderr_full) {
      EXPECT_EQ(r.err, stopped_json);
    }
  }
}

}  // namespace
}  // namespace quenlor::e2e
