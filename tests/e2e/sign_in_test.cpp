// `auth login` and `auth status` through the built program, against the fake service playing
// the sign-in server. The test plays the browser: it reads the authorization address from the
// authorization_required event on standard error, asks the fake sign-in server for it (which
// answers with a redirect to the loopback listener, as a real one does once the person allowed
// it) and follows that redirect to the program's listener.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "fake_service.h"
#include "harness.h"

namespace quenlor::e2e {
namespace {

using test::FakeService;
using test::RecordedRequest;
using test::Reply;

// A plain HTTP/1.1 GET of an http://127.0.0.1:{port}{target} address; the whole answer.
std::string http_get(const std::string& url) {
  const std::string prefix = "http://127.0.0.1:";
  if (!url.starts_with(prefix)) return "not a loopback address: " + url;
  const std::size_t slash = url.find('/', prefix.size());
  const int port = std::stoi(url.substr(prefix.size(), slash - prefix.size()));
  const std::string target = slash == std::string::npos ? "/" : url.substr(slash);

  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return "no listener";
  }
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  (void)::write(fd, request.data(), request.size());
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return answer;
}

// The value of a header in a raw answer.
std::string header_of(const std::string& answer, const std::string& name) {
  std::istringstream lines(answer);
  for (std::string line; std::getline(lines, line) && line != "\r";) {
    if (line.size() > name.size() + 1 && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
        line[name.size()] == ':') {
      std::string value = line.substr(name.size() + 1);
      while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
      while (!value.empty() && (value.back() == '\r')) value.pop_back();
      return value;
    }
  }
  return "";
}

// A member of a compact JSON line, as text (good enough for the flat events of this test).
std::string member(const std::string& line, const std::string& key) {
  const std::string quoted = "\"" + key + "\":\"";
  const std::size_t at = line.find(quoted);
  if (at == std::string::npos) return "";
  const std::size_t start = at + quoted.size();
  return line.substr(start, line.find('"', start) - start);
}

std::string first_param(const std::string& url, const std::string& key) {
  const std::size_t query = url.find('?');
  std::istringstream pairs(url.substr(query + 1));
  for (std::string pair; std::getline(pairs, pair, '&');) {
    if (pair.starts_with(key + "=")) return pair.substr(key.size() + 1);
  }
  return "";
}

class SignIn : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string origin = service.url();
    service.handle("GET", "/.well-known/oauth-authorization-server", [origin](const RecordedRequest&) {
      return Reply::json(200, R"({"issuer":")" + origin + R"(","authorization_endpoint":")" + origin +
                                  R"(/oauth/authorize","token_endpoint":")" + origin + R"(/oauth/token"})");
    });
    // The person allowed the sign-in: back to the redirect address with a code.
    service.handle("GET", "/oauth/authorize", [origin](const RecordedRequest& request) {
      const std::string target = request.target;
      std::string redirect = first_param(target, "redirect_uri");
      for (std::size_t at; (at = redirect.find("%3A")) != std::string::npos;) redirect.replace(at, 3, ":");
      for (std::size_t at; (at = redirect.find("%2F")) != std::string::npos;) redirect.replace(at, 3, "/");
      return Reply::redirect(302,
                             redirect + "?code=code-1&state=" + first_param(target, "state") + "&iss=" + origin);
    });
    service.handle("POST", "/oauth/token", [](const RecordedRequest&) {
      return Reply::json(200, R"({"access_token":"at-1","token_type":"Bearer","expires_in":3600,)"
                              R"("refresh_token":"rt-1","scope":"quenlor.api"})");
    });
  }

  FakeService service;
  Quenlor quenlor;
};

TEST_F(SignIn, ThroughTheLoopbackListenerWithAFakeBrowser) {
  auto run =
      quenlor.start({"auth", "login", "--host", service.url(), "--store", "file", "--no-browser", "--json"});
  const auto event = run->read_err_line();
  ASSERT_TRUE(event);
  EXPECT_EQ(member(*event, "event"), "authorization_required");
  EXPECT_EQ(member(*event, "mode"), "loopback");
  const std::string address = member(*event, "verification_uri");
  ASSERT_TRUE(address.starts_with(service.url("/oauth/authorize?"))) << *event;

  const std::string consent = http_get(address);
  const std::string callback = header_of(consent, "location");
  ASSERT_TRUE(callback.starts_with("http://127.0.0.1:")) << consent;

  // A request of another sign-in gets 404, and the listener waits for the next one.
  std::string stale = callback;
  stale.replace(stale.find("state=") + 6, 4, "xxxx");
  EXPECT_TRUE(http_get(stale).starts_with("HTTP/1.1 404 Not Found\r\n"));
  const std::string page = http_get(callback);
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\n")) << page;
  EXPECT_NE(page.find("You're signed in to the Quenlor terminal"), std::string::npos);

  const Result result = run->finish();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with(
      R"({"status":"signed_in","issuer":")" + service.url() +
      R"(","profile":"default","kind":"person","store":"file","scope":"quenlor.api","expires_at":)"))
      << result.out;
  EXPECT_NE(result.out.find(R"("elapsed_ms":)"), std::string::npos);
  EXPECT_EQ(http_get(callback), "no listener") << "the listener is closed";

  // The sign-in is kept and recorded; `auth status` reports it without a request.
  const std::size_t requests = service.requests().size();
  const Result status = quenlor.run({"auth", "status", "--host", service.url()});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_EQ(status.out.substr(0, status.out.find("\nRenews")),
            "Signed in as you to " + service.url() + " (profile default).\nKept in: file\nAccess: quenlor.api");
  EXPECT_TRUE(status.out.ends_with(" min left).\n")) << status.out;
  EXPECT_EQ(service.requests().size(), requests);
  const std::string config = read_file(quenlor.config_dir() / "config.json");
  EXPECT_NE(config.find("\"host\": \"" + service.url() + "\""), std::string::npos) << config;
}

TEST_F(SignIn, CtrlCStopsTheWaitForTheBrowser) {
  auto run =
      quenlor.start({"auth", "login", "--host", service.url(), "--store", "file", "--no-browser", "--json"});
  const auto event = run->read_err_line();
  ASSERT_TRUE(event);
  run->interrupt();
  const Result result = run->finish();
  EXPECT_EQ(result.status, 130);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find(R"({"error":{"code":"CANCELLED","message":"Stopped.")"), std::string::npos)
      << result.err;
  EXPECT_FALSE(std::filesystem::exists(quenlor.config_dir() / "config.json"));
}

TEST_F(SignIn, TheBrowserOpenerIsToldTheAddress) {
  // A fake opener on the search path records its argument and ends as the case says. Without a
  // desktop, an opener runs the browser itself and ends only when the browser is closed: the
  // waiting one stands for that, and ends only once the test lets it.
  const auto bin = quenlor.home() / "bin";
  std::filesystem::create_directories(bin);
  const auto opener = bin / "xdg-open";
  std::ofstream(opener)
      << "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.arg\"\n"
      << "if [ -n \"$OPENER_WAITS\" ]; then i=0; while [ ! -e \"$0.release\" ] && [ $i -lt 600 ]; "
         "do sleep 0.1; i=$((i+1)); done; : > \"$0.ended\"; fi\n"
      << "exit ${OPENER_STATUS:-0}\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);

  struct Case {
    std::string name;
    std::map<std::string, std::string> env;
    std::string first_line;
  };
  const Case cases[] = {
      {"an opener that hands the address on", {}, "Sign in in the browser (it's open):"},
      {"an opener that fails", {{"OPENER_STATUS", "3"}}, "Sign in in the browser; open this address:"},
      {"an opener that runs the browser itself", {{"OPENER_WAITS", "1"}}, "Sign in in the browser (it's open):"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(opener.string() + ".arg");
    auto env = c.env;
    env.emplace("PATH", bin.string() + ":/usr/bin:/bin");
    auto run = quenlor.start({"auth", "login", "--host", service.url(), "--store", "ephemeral"}, {.env = env});
    std::string text;
    for (int i = 0; i < 3; ++i) text += run->read_err_line().value_or("?") + "\n";
    const std::string address = text.substr(text.find("  ") + 2, text.size() - text.find("  ") - 3);
    EXPECT_EQ(text.substr(0, text.find('\n')), c.first_line);
    EXPECT_EQ(read_file(opener.string() + ".arg"), address);
    http_get(header_of(http_get(address), "location"));
    const Result result = run->finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Signed in you to " + service.url() +
                              " (profile default). Kept in memory only, for this command.\n");
    EXPECT_FALSE(std::filesystem::exists(opener.string() + ".ended"))
        << "the sign-in waited for the opener to end";
  }
  std::ofstream(opener.string() + ".release").close();
  EXPECT_FALSE(std::filesystem::exists(quenlor.config_dir() / "config.json"));
}

TEST_F(SignIn, ATokenFromStandardInputAndTheStatusOfTheAgent) {
  Result r = quenlor.run({"auth", "login", "--host", service.url(), "--agent", "--with-token", "--store", "file"},
                         {.stdin_text = "agent-token\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(service.requests().empty());
  r = quenlor.run({"auth", "status", "--host", service.url(), "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, R"({"signed_in":true,"issuer":")" + service.url() +
                       R"(","profile":"agent","kind":"agent","channel":"mcp","resource":")" +
                       service.url("/api/mcp") +
                       R"(","store":"file","scope":"","expires_at":null,"refreshes":false,"agent_hint":null})"
                       "\n")
      << "the agent's sign-in serves a person's command when it is the only one";

  r = quenlor.run({"auth", "status", "--host", service.url(), "--profile", "ci"});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace quenlor::e2e
