// Two processes share one file store and one refresh token, and both run the product's refresh
// at once, as two commands do when the service refuses their token. The fake token endpoint
// rotates the refresh token on every use and refuses a spent one with invalid_grant, as sign-in
// servers do. Exactly one process may post; the other must adopt the rotation it stored. The
// race is run many times (QUENLOR_STRESS_ROUNDS, 100 by default).

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "auth/file_store.h"
#include "refresh_race.h"

namespace quenlor {
namespace {

using test::Child;
using test::FakeService;
using test::RecordedRequest;
using test::RotatingEndpoint;

namespace fs = std::filesystem;

TEST(SessionRace, TwoProcessesSpendOneRefreshTokenOnce) {
  FakeService service;
  RotatingEndpoint endpoint;
  service.handle("POST", "/token", [&](const RecordedRequest& request) { return endpoint.answer(request); });
  const std::string issuer_text = service.url();
  const ProfileKey key = ProfileKey::create(Issuer::parse(issuer_text).value(), "default").value();

  char pattern[] = "/tmp/quenlor-session-race-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path root = pattern;

  const int total = test::stress_rounds(100);
  std::map<std::string, int> outcomes;  // "posted" and "adopted" over all rounds
  for (int round = 0; round < total; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path folder = root / std::to_string(round);
    const std::string refresh = "R0-" + std::to_string(round);
    endpoint.start(refresh);
    auto credential =
        Credential::create(CredentialKind::person, key.issuer(), service.url("/api/v1"), SecretText("A0")).value();
    credential = std::move(credential).with_refresh(SecretText(refresh), "cli", service.url("/token"));
    FileStore files(folder);
    ASSERT_TRUE(files.save(key, credential));

    Child first(QUENLOR_RACE_CHILD, {folder.string(), issuer_text});
    Child second(QUENLOR_RACE_CHILD, {folder.string(), issuer_text});
    ASSERT_TRUE(first.started() && second.started());
    ASSERT_EQ(first.line(), "ready");
    ASSERT_EQ(second.line(), "ready");
    first.go();
    second.go();
    const std::string results[] = {first.line(), second.line()};
    EXPECT_EQ(first.wait(), 0) << results[0];
    EXPECT_EQ(second.wait(), 0) << results[1];

    // One process posted and the other adopted its rotation: both hold the one new token.
    const std::string issued = endpoint.current_access();
    std::multiset<std::string> seen(std::begin(results), std::end(results));
    EXPECT_EQ(seen, (std::multiset<std::string>{"posted 1 " + issued, "adopted 1 " + issued}));
    for (const auto& r : results) ++outcomes[r.substr(0, r.find(' '))];

    EXPECT_EQ(endpoint.posts().size(), 1u);
    const auto saved = files.load(key).value();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->refresh_token()->expose(), endpoint.current());
    EXPECT_NE(endpoint.current(), refresh);
    if (HasFailure()) break;
  }
  EXPECT_EQ(endpoint.spent_twice(), 0);
  EXPECT_EQ(outcomes["posted"], total);
  EXPECT_EQ(outcomes["adopted"], total);
  fs::remove_all(root);
}

}  // namespace
}  // namespace quenlor
