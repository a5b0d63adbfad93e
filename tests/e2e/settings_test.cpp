// The files of the settings folder through the built program: special files where config.json,
// a stored sign-in or Cursor's mcp.json should be, a config.json that can't be read, folder names
// that hold escape sequences, and many runs saving their settings at the same time.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "auth/store.h"
#include "fake_service.h"
#include "harness.h"
#include "json/parse.h"
#include "json/writer.h"

namespace quenlor::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A host that a sign-in with --with-token names but never reaches.
const std::string host = "http://127.0.0.1:9";

// How a run ended, and whether it had to be helped out of a wait it would never have left.
struct Finished {
  Result result;
  bool held_up = false;
};

// Finishes a run. When it is still going after `patience`, it is interrupted, and a FIFO at
// `fifo` (when given) gets a writer that goes away at once, so that a reader waiting for one
// goes on.
Finished finish_within(Running& run, std::chrono::seconds patience, const fs::path& fifo = {}) {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool held_up = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (finished.wait_for(lock, patience, [&] { return done; })) return;
    held_up = true;
    run.interrupt();
    for (int tries = 0; !fifo.empty() && tries < 100 && !done; ++tries) {
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) {
        ::close(writer);
        break;
      }
      finished.wait_for(lock, 50ms);
    }
  });
  Result result = run.finish();
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_one();
  watchdog.join();
  return {std::move(result), held_up};
}

class SettingsFolder : public ::testing::Test {
protected:
  fs::path config() const { return quenlor.config_dir() / "config.json"; }

  // Signs a person in under `profile` with a token on standard input, kept in the file store.
  Result sign_in(const std::string& profile, RunOptions options = {}) const {
    options.stdin_text = "token-" + profile + "\n";
    return quenlor.run({"auth", "login", "--host", host, "--with-token", "--store", "file", "--profile", profile},
                       options);
  }

  // An agent signed in to `service` (in the file store), whose every write becomes a request for
  // approval of its own: apr_1, apr_2, ...
  void agent_with_writes_waiting(test::FakeService& service) const {
    const Issuer issuer = Issuer::parse(service.url()).value();
    const auto credential =
        Credential::create(CredentialKind::agent, issuer, service.url("/api/mcp"), SecretText("agent-1")).value();
    fs::create_directories(quenlor.config_dir());
    ASSERT_TRUE(store::open(StoreKind::file, quenlor.config_dir())
                    .value()
                    ->save(ProfileKey::create(issuer, "agent").value(), credential));
    std::ofstream(config()) << fmt::format(R"({{"profiles":{{"{}#agent":{{"store":"file","kind":"agent"}}}}}})",
                                           service.url());
    auto approvals = std::make_shared<std::atomic<int>>(0);
    service.handle("POST", "/api/mcp", [approvals](const test::RecordedRequest& request) {
      const std::string id = fmt::format("apr_{}", ++*approvals);
      const auto call = json::parse(request.body).value();
      boost::json::object answer{
          {"jsonrpc", "2.0"},
          {"id", call.as_object().at("id")},
          {"result", boost::json::object{{"content", boost::json::array()},
                                         {"structuredContent",
                                          boost::json::object{{"status", "confirmation_required"},
                                                              {"confirmationId", id},
                                                              {"ceremony", "confirm"},
                                                              {"approvalUrl", "https://q.example/a/" + id}}}}}};
      return test::Reply::json(200, json::to_text(answer));
    });
  }

  Quenlor quenlor;
};

TEST_F(SettingsFolder, ASpecialFileNeverHoldsAProgramUp) {
  const fs::path fifo = quenlor.home() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path cursor = quenlor.home() / ".cursor" / "mcp.json";
  fs::create_directories(quenlor.config_dir());
  fs::create_directories(cursor.parent_path());

  // Where a file is read, what stands in its place, the command, and how it ends.
  struct Case {
    fs::path at;
    fs::path target;
    std::vector<std::string> args;
    int status;
    std::string err_holds;
  };
  const std::string not_regular = "not a regular file";
  const fs::path credential =
      quenlor.config_dir() /
      (store::file_stem(ProfileKey::create(Issuer::parse(host).value(), "default").value()) + ".json");
  const std::vector<Case> cases = {
      {config(), fifo, {"version"}, 0, ""},
      {config(), fifo, {"--help"}, 0, ""},
      {config(), "/dev/zero", {"version"}, 0, ""},
      {credential, fifo, {"auth", "status", "--host", host}, 1, not_regular},
      {credential, "/dev/zero", {"auth", "status", "--host", host}, 1, not_regular},
      {cursor,
       fifo,
       {"mcp", "install", "--client", "cursor", "--print"},
       2,
       "Couldn't read " + cursor.string() + ": " + not_regular},
  };
  for (const auto& c : cases) {
    const std::string label = c.at.filename().string() + " -> " + c.target.string();
    if (c.at == credential) {
      std::ofstream(config()) << fmt::format(
          R"({{"profiles":{{"{}#default":{{"store":"file","kind":"person"}}}}}})", host);
    }
    fs::create_symlink(c.target, c.at);
    auto run = quenlor.start(c.args);
    // Each run takes well under a second on a quiet machine, but a sanitizer build on a busy one
    // can take over ten, so the limits only tell a hang from a slow start. A FIFO would hold the
    // run up for ever; /dev/zero would fill the memory, so it gets less time to do that.
    const auto finished = finish_within(*run, c.target == fifo ? 60s : 30s, fifo);
    fs::remove(c.at);
    fs::remove(config());
    EXPECT_FALSE(finished.held_up) << label;
    EXPECT_EQ(finished.result.status, c.status) << label << "\n" << finished.result.err;
    EXPECT_NE(finished.result.err.find(c.err_holds), std::string::npos) << label << "\n" << finished.result.err;
  }
}

TEST_F(SettingsFolder, AnUnreadableConfigIsKeptAsideWhenASignInSaves) {
  fs::create_directories(quenlor.config_dir());
  const std::string typo = R"({"profiles": {"https://a.test#work": {"store": "file", "kind": "person"},})";
  std::ofstream(config()) << typo;
  std::ofstream(quenlor.config_dir() / "config.json.unreadable-1") << "an earlier one";

  const Result version = quenlor.run({"version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "") << "reading says nothing";
  EXPECT_EQ(read_file(config()), typo) << "and changes nothing";

  const Result r = sign_in("default");
  EXPECT_EQ(r.status, 0) << r.err;
  const fs::path kept = quenlor.config_dir() / "config.json.unreadable-2";
  EXPECT_EQ(r.err, "warning: couldn't read " + config().string() + "; it was kept as " + kept.string() + "\n");
  EXPECT_EQ(read_file(kept), typo);
  EXPECT_EQ(read_file(quenlor.config_dir() / "config.json.unreadable-1"), "an earlier one");
  EXPECT_EQ(read_file(config()),
            fmt::format("{{\n  \"profiles\": {{\n    \"{}#default\": {{\n      \"store\": \"file\",\n"
                        "      \"kind\": \"person\"\n    }}\n  }},\n  \"host\": \"{}\"\n}}\n",
                        host, host));
}

TEST_F(SettingsFolder, AFolderNameShownOnTheTerminalIsFiltered) {
  // An operating system command (a window title), a colour and a bidirectional control.
  const std::string raw =
      "a\x1b]0;owned\x07"
      "b\x1b[31m"
      "c\xe2\x80\xae"
      "d";
  const fs::path folder = quenlor.home() / raw;
  const std::string shown = (quenlor.home() / "abcd").string();

  Result r = sign_in("default", {.env = {{"QUENLOR_CONFIG_DIR", folder.string()}}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Signed in you to " + host +
                       " (profile default). Kept in a file only you can "
                       "read, in " +
                       shown + ".\n");

  // A sign-in that can't be recorded fails, naming the folder.
  fs::remove(folder / "config.json");
  fs::remove(folder / "config.json.lock");
  fs::create_symlink(quenlor.home() / "elsewhere", folder / "config.json.lock");
  r = sign_in("work", {.env = {{"QUENLOR_CONFIG_DIR", folder.string()}}});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err,
            R"({"error":{"code":"CREDENTIAL_STORE_UNAVAILABLE","message":"Couldn't record the sign-in in )" +
                shown +
                ": Too many levels of symbolic links (os error 40). The sign-in wasn't kept; run `quenlor "
                R"(auth login` again.","exit_code":1,"retryable":false}})"
                "\n");

  // So does the warning about a file kept aside.
  fs::remove(folder / "config.json.lock");
  std::ofstream(folder / "config.json") << "[]";
  r = sign_in("work", {.env = {{"QUENLOR_CONFIG_DIR", folder.string()}}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "warning: couldn't read " + shown + "/config.json; it was kept as " + shown +
                       "/config.json.unreadable-1\n");
}

// Later commands find a sign-in only through its profile in config.json: a sign-in whose profile
// can't be recorded is no success, and nothing of it stays stored. Where the profile was
// recorded already, with the same store and kind, the sign-in is usable and only warns.
TEST_F(SettingsFolder, ASignInIsDoneOnlyWhenItsProfileIsRecorded) {
  fs::create_directories(quenlor.config_dir());
  const fs::path credential =
      quenlor.config_dir() /
      (store::file_stem(ProfileKey::create(Issuer::parse(host).value(), "default").value()) + ".json");
  const auto lock = [&] {
    const int held =
        ::open((quenlor.config_dir() / "config.json.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_EQ(::flock(held, LOCK_EX), 0);
    return held;
  };
  const std::string reason = "another process kept config.json.lock locked";

  int held = lock();
  for (const bool json : {true, false}) {
    SCOPED_TRACE(json ? "--json" : "table");
    std::vector<std::string> words = {"auth",    "login", "--host",    host,     "--with-token",
                                      "--store", "file",  "--profile", "default"};
    if (json) words.push_back("--json");
    const Result r = quenlor.run(words, {.stdin_text = "token-1\n"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              R"({"error":{"code":"CREDENTIAL_STORE_UNAVAILABLE","message":"Couldn't record the sign-in in )" +
                  quenlor.config_dir().string() + ": " + reason +
                  R"(. The sign-in wasn't kept; run `quenlor auth login` again.","exit_code":1,)"
                  R"("retryable":false}})"
                  "\n");
    EXPECT_FALSE(fs::exists(credential)) << "no credential stays that no profile records";
  }
  ::close(held);

  ASSERT_EQ(sign_in("default").status, 0);
  held = lock();
  const Result again =
      quenlor.run({"auth", "login", "--host", host, "--with-token", "--store", "file", "--profile", "default"},
                  {.stdin_text = "token-2\n"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err,
            "warning: couldn't save settings in " + quenlor.config_dir().string() + ": " + reason + "\n");
  EXPECT_NE(read_file(credential).find("token-2"), std::string::npos) << "the new sign-in is kept";
  const Result status = quenlor.run({"auth", "status", "--host", host, "--json"});
  EXPECT_EQ(status.status, 0) << status.err;
  ::close(held);
}

TEST_F(SettingsFolder, SignInsAtTheSameTimeKeepEveryProfile) {
  constexpr int runs = 24;
  std::vector<std::unique_ptr<Running>> running;
  for (int i = 0; i < runs; ++i) {
    running.push_back(quenlor.start(
        {"auth", "login", "--host", host, "--with-token", "--store", "file", "--profile", fmt::format("p{}", i)},
        {.stdin_text = fmt::format("token-{}\n", i)}));
  }
  for (auto& run : running) {
    const Result r = run->finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  const auto saved = json::parse(read_file(config()));
  ASSERT_TRUE(saved) << read_file(config());
  const auto& profiles = saved->as_object().at("profiles").as_object();
  EXPECT_EQ(profiles.size(), std::size_t{runs});
  for (int i = 0; i < runs; ++i) {
    EXPECT_TRUE(profiles.contains(fmt::format("{}#p{}", host, i))) << i;
    const Result status = quenlor.run({"auth", "status", "--host", host, "--profile", fmt::format("p{}", i)});
    EXPECT_EQ(status.status, 0) << i << status.err;
  }
}

TEST_F(SettingsFolder, AgentWritesWaitingAtTheSameTimeKeepEveryPendingRecord) {
  test::FakeService service;
  agent_with_writes_waiting(service);

  constexpr int runs = 24;
  std::vector<std::unique_ptr<Running>> running;
  for (int i = 0; i < runs; ++i) {
    running.push_back(quenlor.start(
        {"clients", "create", "--name", fmt::format("Client {}", i), "--kind", "business", "--yes", "--json"},
        {.env = {{"QUENLOR_HOST", service.url()}}}));
  }
  for (auto& run : running) {
    const Result r = run->finish();
    EXPECT_EQ(r.status, 7) << r.err;
  }
  const auto saved = json::parse(read_file(config()));
  ASSERT_TRUE(saved) << read_file(config());
  const auto& pending = saved->as_object().at("pending").as_object();
  EXPECT_EQ(pending.size(), std::size_t{runs});
  for (int i = 1; i <= runs; ++i) EXPECT_TRUE(pending.contains(fmt::format("apr_{}", i))) << i;
  EXPECT_TRUE(saved->as_object().at("profiles").as_object().contains(service.url() + "#agent"));
}

// `approvals wait` finds the operation of an agent's request only in its record: a record that
// can't be kept is said in every output mode, with what to give the wait instead. The write is
// still waiting for a person, so the run still ends with 7.
TEST_F(SettingsFolder, AnAgentIsToldWhenItsPendingWriteCannotBeRecorded) {
  test::FakeService service;
  agent_with_writes_waiting(service);
  const int held = ::open((quenlor.config_dir() / "config.json.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const std::string before = read_file(config());

  const Result r = quenlor.run({"clients", "create", "--name", "Acme", "--kind", "business", "--yes", "--json"},
                               {.env = {{"QUENLOR_HOST", service.url()}}});
  ::close(held);
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_NE(r.out.find(R"("approval_id":"apr_1")"), std::string::npos) << r.out;
  const std::string warning = R"({"event":"warning","message":"couldn't save settings in )" +
                              quenlor.config_dir().string() +
                              ": another process kept config.json.lock locked. This computer keeps no record of "
                              "apr_1: add --operation clients.createClient --revision 1 to `quenlor approvals "
                              "wait`.\"}\n";
  EXPECT_TRUE(r.err.ends_with(warning)) << r.err;
  EXPECT_EQ(read_file(config()), before) << "nothing saved";
}

}  // namespace
}  // namespace quenlor::e2e
