// `auth logout` in one process while another renews the same stored sign-in. The renewing
// process holds the profile's refresh lock from re-reading the stored sign-in until it has saved
// the rotated one; a sign-out that removed the stored sign-in meanwhile, without that lock, would
// be undone by that save: a live token kept on this computer that no profile records.
//
// The fake token endpoint holds its answer until the test opens a gate, so the renewal is caught
// in the middle. Whether the sign-out waits for the lock is read from /proc/locks, where a
// process blocked on an flock shows as a waiter ("->") on the lock file's inode.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "auth/file_store.h"
#include "auth/store.h"
#include "fake_service.h"
#include "harness.h"
#include "json/parse.h"

namespace quenlor::e2e {
namespace {

using namespace std::chrono_literals;
using test::RecordedRequest;
using test::Reply;

class SignOutDuringARefresh : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string origin = service.url();
    service.handle("GET", "/.well-known/oauth-authorization-server", [origin](const RecordedRequest&) {
      return Reply::json(200, fmt::format(R"({{"issuer":"{0}","authorization_endpoint":"{0}/a",)"
                                          R"("token_endpoint":"{0}/token","revocation_endpoint":"{0}/revoke"}})",
                                          origin));
    });
    // The renewal's answer waits for the gate.
    service.handle("POST", "/token", [gate = token_answer](const RecordedRequest&) {
      return Reply::json(200, R"({"access_token":"acc-2","token_type":"Bearer","expires_in":3600,)"
                              R"("refresh_token":"ref-2"})")
          .after(gate);
    });
    service.handle("POST", "/revoke", [](const RecordedRequest&) { return Reply::json(200, "{}"); });
    service.handle("GET", "/api/v1/things", [](const RecordedRequest&) { return Reply::json(200, "{}"); });

    // A person's sign-in in the file store whose access token ran out long ago, so the next
    // command renews it first.
    auto credential =
        Credential::create(CredentialKind::person, issuer(), service.url("/api/v1"), SecretText("acc-1"))
            .value()
            .with_refresh(SecretText("ref-1"), "client-1", service.url("/token"));
    credential.set_expires_at(1);
    std::filesystem::create_directories(quenlor.config_dir());
    ASSERT_TRUE(files.save(key(), credential));
    std::ofstream(quenlor.config_dir() / "config.json") << fmt::format(
        R"({{"host":"{0}","profiles":{{"{0}#default":{{"store":"file","kind":"person"}}}}}})", origin);
  }

  // A failed test must not leave a run waiting for the answer: the runs are finished after this.
  ~SignOutDuringARefresh() override { token_answer->open(); }

  Issuer issuer() const { return Issuer::parse(service.url()).value(); }
  ProfileKey key() const { return ProfileKey::create(issuer(), "default").value(); }
  std::filesystem::path lock_file() const { return quenlor.config_dir() / (store::file_stem(key()) + ".lock"); }

  // Starts a command that renews the stored sign-in, waits until its post to the token endpoint
  // has arrived (the renewing process then holds the refresh lock), then starts the sign-out.
  void start_both() {
    renewal = quenlor.start({"api", "GET", "/things"});
    const bool posted = eventually([this] {
      for (const auto& request : service.requests()) {
        if (request.method == "POST" && request.path() == "/token") return true;
      }
      return false;
    });
    EXPECT_TRUE(posted) << "no refresh";
    sign_out = quenlor.start({"auth", "logout", "--json"});
  }

  // Whether the sign-out waits for the renewal's lock; false when it ends without waiting.
  bool sign_out_waits() const {
    const bool either =
        eventually([&] { return someone_waits_to_lock(lock_file()) || sign_out->ends_within(0ms); });
    return either && someone_waits_to_lock(lock_file());
  }

  // Whether config.json records the profile of the sign-in.
  bool profile_recorded() const {
    const auto settings = json::parse(read_file(quenlor.config_dir() / "config.json")).value();
    const auto* profiles = settings.as_object().if_contains("profiles");
    return profiles != nullptr && profiles->as_object().contains(key().text());
  }

  test::FakeService service;
  std::shared_ptr<test::Gate> token_answer = service.gate();
  Quenlor quenlor;
  FileStore files{quenlor.config_dir()};
  std::unique_ptr<Running> renewal;
  std::unique_ptr<Running> sign_out;
};

TEST_F(SignOutDuringARefresh, TheSignOutWaitsAndNothingIsLeftStored) {
  start_both();
  EXPECT_TRUE(sign_out_waits()) << "the sign-out ended without waiting for the renewal";
  token_answer->open();

  const Result renewed = renewal->finish();
  const Result signed_out = sign_out->finish();
  EXPECT_EQ(renewed.status, 0) << renewed.err;
  EXPECT_EQ(signed_out.status, 0) << signed_out.err;
  EXPECT_EQ(signed_out.out, R"({"status":"signed_out","profile":"default","revoked":true,"removed":true})"
                            "\n");
  EXPECT_FALSE(profile_recorded());
  const auto stored = files.load(key());
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->has_value()) << "a renewed sign-in is kept that no profile records: refresh token "
                                    << (*stored)->refresh_token()->expose();
}

TEST_F(SignOutDuringARefresh, CtrlCEndsTheWaitAndTheSignInStays) {
  start_both();
  ASSERT_TRUE(sign_out_waits());
  sign_out->interrupt();
  // Guards a hanging test: an interrupt that went unheard would leave it waiting for the lock.
  if (!sign_out->ends_within(20s)) token_answer->open();
  const Result signed_out = sign_out->finish();
  token_answer->open();
  const Result renewed = renewal->finish();

  EXPECT_EQ(signed_out.status, 130) << signed_out.err;
  EXPECT_EQ(signed_out.out, "");
  EXPECT_NE(signed_out.err.find(R"({"error":{"code":"CANCELLED","message":"Stopped.")"), std::string::npos)
      << signed_out.err;
  EXPECT_EQ(renewed.status, 0) << renewed.err;
  // The sign-out stopped before it removed anything: the renewed sign-in and its profile stay.
  EXPECT_TRUE(profile_recorded());
  const auto stored = files.load(key());
  ASSERT_TRUE(stored && stored->has_value());
  EXPECT_EQ((*stored)->refresh_token()->expose(), "ref-2");
}

}  // namespace
}  // namespace quenlor::e2e
