// Many commands share one expired sign-in in a file store and start at once: each one's
// transport renews the token before its first call. The fake token endpoint rotates the refresh
// token on every use and refuses a spent one; the API refuses the expired access token. One
// command must post and every other one adopt the rotation it stored, so that each round sees
// exactly one token post and every call goes through with the one new token. The process count
// is QUENLOR_RACE_PROCESSES (50 by default), the rounds QUENLOR_STRESS_ROUNDS (5 by default, so
// that a plain ctest run fits its time-out; the long run by hand sets 1,000).
// Every post beyond the first of a round is reported with the token it carried and how long
// after the rotation it came.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "auth/file_store.h"
#include "platform/runtime_clock.h"
#include "refresh_race.h"

namespace quenlor {
namespace {

using test::Child;
using test::FakeService;
using test::RecordedRequest;
using test::Reply;
using test::RotatingEndpoint;

namespace fs = std::filesystem;

// The posts of a round after the first, with the token each carried and how long after the
// round's first post it came.
std::string extra_posts(const std::vector<RotatingEndpoint::Post>& posts) {
  std::string text;
  for (std::size_t i = 1; i < posts.size(); ++i) {
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(posts[i].at - posts[0].at);
    text += fmt::format("{}post of {} ({}) {} ms after the first", text.empty() ? "" : "; ", posts[i].presented,
                        posts[i].rotated ? "rotated" : "refused", after.count());
  }
  return text;
}

TEST(RefreshRace, ManyCommandsRenewOneExpiredSignInWithOnePost) {
  FakeService service;
  RotatingEndpoint endpoint;
  service.handle("POST", "/token", [&](const RecordedRequest& request) { return endpoint.answer(request); });
  // Any access token the endpoint issued is good; the stored one has expired.
  std::atomic<int> refused_calls = 0;
  service.handle("GET", "/api/v1/things", [&](const RecordedRequest& request) {
    const auto bearer = request.header("authorization");
    if (!bearer || !bearer->starts_with("Bearer A") || *bearer == "Bearer A0") {
      ++refused_calls;
      return Reply::json(401, R"({"code":"UNAUTHENTICATED","detail":"Token expired."})");
    }
    return Reply::json(200, "{}");
  });
  const std::string issuer_text = service.url();
  const ProfileKey key = ProfileKey::create(Issuer::parse(issuer_text).value(), "default").value();

  char pattern[] = "/tmp/quenlor-refresh-race-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path root = pattern;

  const int processes = test::count_from_environment("QUENLOR_RACE_PROCESSES", 50);
  const int total = test::stress_rounds(5);
  std::size_t posts = 0;
  int rounds_with_extra_posts = 0;
  for (int round = 0; round < total; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path folder = root / std::to_string(round);
    const std::string refresh = "R0-" + std::to_string(round);
    endpoint.start(refresh);
    auto credential =
        Credential::create(CredentialKind::person, key.issuer(), service.url("/api/v1"), SecretText("A0")).value();
    credential = std::move(credential).with_refresh(SecretText(refresh), "cli", service.url("/token"));
    credential.set_expires_at(platform::unix_seconds(platform::SystemClock{}) - 10);
    FileStore files(folder);
    ASSERT_TRUE(files.save(key, credential));

    std::vector<std::unique_ptr<Child>> children;
    for (int i = 0; i < processes; ++i) {
      children.push_back(
          std::make_unique<Child>(QUENLOR_RACE_CHILD, std::vector<std::string>{folder.string(), issuer_text}));
      ASSERT_TRUE(children.back()->started());
    }
    for (auto& child : children) ASSERT_EQ(child->line(), "ready");
    for (auto& child : children) child->go();
    std::vector<std::string> results;
    for (auto& child : children) results.push_back(child->line());
    for (std::size_t i = 0; i < children.size(); ++i) EXPECT_EQ(children[i]->wait(), 0) << results[i];

    // Every command ran with the one new token, adopted or posted for.
    const std::string expected = "ok 1 " + endpoint.current_access();
    for (const auto& result : results) EXPECT_EQ(result, expected);
    const auto round_posts = endpoint.posts();
    posts += round_posts.size();
    if (round_posts.size() != 1) ++rounds_with_extra_posts;
    EXPECT_EQ(round_posts.size(), 1u) << extra_posts(round_posts);
    const auto saved = files.load(key).value();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->refresh_token()->expose(), endpoint.current());
    fs::remove_all(folder);
  }
  std::cout << fmt::format(
      "{} rounds of {} processes: {} token posts, {} rounds with more than one, {} calls "
      "refused, {} refresh tokens spent twice\n",
      total, processes, posts, rounds_with_extra_posts, refused_calls.load(), endpoint.spent_twice());
  EXPECT_EQ(endpoint.spent_twice(), 0);
  EXPECT_EQ(refused_calls.load(), 0);
  fs::remove_all(root);
}

}  // namespace
}  // namespace quenlor
