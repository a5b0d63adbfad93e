/*
 * Tests the loopback listener in two layers. The table and answer tests call `matching_target` and
 * `loopback_answer` directly. The `LoopbackWait` tests bind a real listener and run
 * `wait_for_callback` on a real runtime, while a browser thread connects to the port. A
 * `TimedSleeper` maps each requested duration to a real delay, where a negative delay never fires,
 * so each test picks which limit passes.
 */
#include "cli/auth/loopback.h"

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "loopback_browser.h"
#include "timed_sleeper.h"

namespace quenlor::cli::auth {
namespace {

using namespace std::chrono_literals;
using test::browse;
using test::connect_loopback;
using test::TimedSleeper;

constexpr std::string_view state = "s7Hq-2_xY";

// This must equal `loopback_answer(false)` byte for byte; the empty body gives content-length 0.
const std::string not_found =
    "HTTP/1.1 404 Not Found\r\ncontent-type: text/html; charset=utf-8\r\ncontent-length: 0\r\n"
    "cache-control: no-store\r\nconnection: close\r\n\r\n";

// A whole request ending in the blank line, so the server's request line is everything before the
// first CR LF.
std::string get(std::string_view target) {
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

TEST(Loopback, WhichRequestLinesCarryTheCallback) {
  struct Case {
    std::string_view line;
    std::optional<std::string_view> target;
  };
  // Covers a duplicate "state" pair, a percent-encoded state (still a match), a missing state, a
  // trailing slash, the wrong method, lowercase "get", a doubled space and an empty line.
  const Case cases[] = {
      {"GET /oauth/callback?code=c1&state=s7Hq-2_xY HTTP/1.1", "/oauth/callback?code=c1&state=s7Hq-2_xY"},
      {"GET /oauth/callback?state=other&state=s7Hq-2_xY", "/oauth/callback?state=other&state=s7Hq-2_xY"},
      {"GET /oauth/callback?state=s7Hq%2D2_xY&code=c HTTP/1.0", "/oauth/callback?state=s7Hq%2D2_xY&code=c"},
      {"GET /oauth/callback?state=other HTTP/1.1", std::nullopt},
      {"GET /oauth/callback HTTP/1.1", std::nullopt},
      {"GET /oauth/callback/?state=s7Hq-2_xY HTTP/1.1", std::nullopt},
      {"GET /favicon.ico HTTP/1.1", std::nullopt},
      {"POST /oauth/callback?state=s7Hq-2_xY HTTP/1.1", std::nullopt},
      {"get /oauth/callback?state=s7Hq-2_xY HTTP/1.1", std::nullopt},
      {"GET  /oauth/callback?state=s7Hq-2_xY HTTP/1.1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(matching_target(c.line, state), c.target) << c.line;
}

TEST(Loopback, AnswersThePageOrAnEmptyNotFound) {
  // The header comment and the content-length below both rely on this size, so editing the page
  // means updating them.
  EXPECT_EQ(signed_in_page.size(), 284u);
  EXPECT_EQ(loopback_answer(true),
            "HTTP/1.1 200 OK\r\ncontent-type: text/html; charset=utf-8\r\ncontent-length: 284\r\n"
            "cache-control: no-store\r\nconnection: close\r\n\r\n" +
                std::string(signed_in_page));
  EXPECT_EQ(loopback_answer(false), not_found);
}

class LoopbackWait : public ::testing::Test {
protected:
  Loopback bind() {
    auto bound = bind_loopback(*runtime);
    EXPECT_TRUE(bound) << bound.error().message();
    EXPECT_NE(bound->port, 0);
    return std::move(*bound);
  }

  std::expected<std::string, AuthError> wait(Loopback loopback, platform::Sleeper& sleeper) {
    // Runs the wait to completion on this thread while the browser thread talks to the port.
    return runtime->run(
        wait_for_callback(std::move(loopback.listener), loopback.port, std::string(state), sleeper));
  }

  std::unique_ptr<platform::Runtime> runtime = std::move(platform::Runtime::create().value());
};

TEST_F(LoopbackWait, AnswersEveryOtherRequestWith404UntilTheCallbackComes) {
  Loopback loopback = bind();
  const std::uint16_t port = loopback.port;
  // No sleep ever fires, so only the fifth, matching request can end the wait.
  TimedSleeper sleeper(*runtime, [](auto) { return -1ms; });

  std::vector<std::string> answers;
  std::thread browser([&] {
    answers.push_back(browse(port, get("/favicon.ico")));
    answers.push_back(browse(port, get("/oauth/callback?state=stale&code=x")));
    answers.push_back(browse(port, "POST /oauth/callback?state=s7Hq-2_xY HTTP/1.1\r\n\r\n"));
    // Fills the read buffer with no line end; this is answered 404 like the others.
    answers.push_back(browse(port, std::string(request_buffer_size, 'G')));  // no CR LF at all
    answers.push_back(browse(port, get("/oauth/callback?code=c%201&state=s7Hq-2_xY&iss=x")));
  });
  const auto callback = wait(std::move(loopback), sleeper);
  browser.join();

  ASSERT_TRUE(callback) << callback.error().message();
  EXPECT_EQ(*callback,
            "http://127.0.0.1:" + std::to_string(port) + "/oauth/callback?code=c%201&state=s7Hq-2_xY&iss=x");
  ASSERT_EQ(answers.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(answers[i], not_found) << i;
  EXPECT_EQ(answers[4], loopback_answer(true));
  // -1 means the connection was refused, since the listener went away with the finished wait.
  EXPECT_EQ(connect_loopback(port), -1) << "the listener is closed after the match";
}

TEST_F(LoopbackWait, ASilentConnectionIsAnsweredAfterTheReadLimitAndTheWaitGoesOn) {
  Loopback loopback = bind();
  const std::uint16_t port = loopback.port;
  // The read limit passes at once in real time; the whole wait never does.
  TimedSleeper sleeper(*runtime, [](std::chrono::milliseconds asked) {
    // Only the per-read limit fires (after 20 ms), so the silent connection gets its 404 and the
    // whole wait continues.
    return asked == std::chrono::milliseconds(callback_read_limit) ? 20ms : -1ms;
  });

  std::string silent_answer;
  std::string answer;
  std::thread browser([&] {
    const int fd = connect_loopback(port);
    // Sends nothing and reads until the server closes after its answer.
    silent_answer = test::read_to_end(fd);
    ::close(fd);
    answer = browse(port, get("/oauth/callback?state=s7Hq-2_xY&code=c"));
  });
  const auto callback = wait(std::move(loopback), sleeper);
  browser.join();

  ASSERT_TRUE(callback);
  EXPECT_EQ(silent_answer, not_found);
  EXPECT_EQ(answer, loopback_answer(true));
  // The whole-wait limit was still requested, even though it never fired here.
  EXPECT_NE(std::find(sleeper.waits.begin(), sleeper.waits.end(), std::chrono::milliseconds(callback_wait_limit)),
            sleeper.waits.end());
}

TEST_F(LoopbackWait, NoCallbackWithinTheWaitLimitTimesOutAndClosesTheListener) {
  Loopback loopback = bind();
  const std::uint16_t port = loopback.port;
  TimedSleeper sleeper(*runtime, [](std::chrono::milliseconds asked) {
    // The whole-wait limit fires at once with no connection ever made.
    return asked == std::chrono::milliseconds(callback_wait_limit) ? 0ms : -1ms;
  });
  const auto callback = wait(std::move(loopback), sleeper);
  ASSERT_FALSE(callback);
  EXPECT_EQ(callback.error(), AuthError(AuthError::TimedOut{}));
  // The whole-wait sleep is the first one requested, because `serve` is still waiting on accept
  // and has asked for no read limit yet.
  EXPECT_EQ(sleeper.waits.front(), std::chrono::milliseconds(callback_wait_limit));
  EXPECT_EQ(connect_loopback(port), -1);
}

}  // namespace
}  // namespace quenlor::cli::auth
