/*
 * Tests of `Session` and of the product's `refresh_session` over it, with real file stores in a
 * fresh temporary folder, a fake token endpoint, and a `WatchedStore` that counts, fails or
 * intercepts store calls. Most tests build a session with `stored`, then either call the stages
 * directly (`prepared`, then `complete_refresh`) or run the whole refresh through `refresh` on the
 * fixture's runtime. Whether the store's refresh lock is held is checked from outside with
 * `lock_is_free`, which opens the lock file again. Two `FileStore`s over one folder stand for two
 * processes, because the lock belongs to each open of the lock file.
 */
#include "auth/session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "auth/file_store.h"
#include "auth/memory_store.h"
#include "auth/session_refresh.h"
#include "fake_service.h"
#include "silent_port.h"

namespace quenlor {
namespace {

using namespace std::chrono_literals;
using test::FakeService;
using test::Reply;

namespace fs = std::filesystem;

// The largest `uint64_t`. It is used where `now` or an expiry sits at the top of the range, so
// that adding 60 or `expires_in` plainly would wrap; the tests expect the result to be held at
// this value instead.
constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();

// The `SignedOut` error the session is expected to return for `profile`. Tests compare it by
// equality, so both the profile and the reason must match.
AuthError signed_out(std::string_view profile, SignedOutReason reason) {
  return AuthError::SignedOut{std::string(profile), reason};
}
// An `Unexpected` error with `text`. `refresh` below also returns it as a placeholder, so that a
// caller's comparison fails as well.
AuthError unexpected(std::string text) { return AuthError::Unexpected{std::move(text)}; }

// A store over another one that counts its calls, can fail them, and runs `on_call` (with the
// operation's name) as each of them begins.
class WatchedStore final : public Store {
public:
  // Every call goes to `inner`. Only `load`, `save` and `refresh_lock` are counted, can be made to
  // fail or run the hook; `remove` passes straight through.
  explicit WatchedStore(std::shared_ptr<Store> inner) : inner_(std::move(inner)) {}

  StoreKind kind() const override { return inner_->kind(); }
  // The count and the hook come before the failure check, so a test still sees a call that then
  // fails. A set `load_failure` returns without reaching the inner store.
  std::expected<std::optional<Credential>, AuthError> load(const ProfileKey& key) override {
    begin("load", loads);
    if (load_failure) return std::unexpected(*load_failure);
    return inner_->load(key);
  }
  std::expected<void, AuthError> save(const ProfileKey& key, const Credential& c) override {
    begin("save", saves);
    if (save_failure) return std::unexpected(*save_failure);
    return inner_->save(key, c);
  }
  std::expected<bool, AuthError> remove(const ProfileKey& key) override { return inner_->remove(key); }
  // A set `lock_failure` returns before the inner store is asked, so no lock file is taken and
  // `lock_is_free` stays true.
  std::expected<std::optional<RefreshLock>, AuthError> refresh_lock(const ProfileKey& key) override {
    begin("refresh_lock", locks);
    if (lock_failure) return std::unexpected(*lock_failure);
    return inner_->refresh_lock(key);
  }

  // It runs on whatever thread calls the store; for `refresh_session` that is a thread of the
  // runtime's blocking pool, not the test's thread.
  std::function<void(std::string_view)> on_call;
  std::optional<AuthError> load_failure, save_failure, lock_failure;
  // These are atomic because the blocking pool thread increments them while the test's thread
  // reads them.
  std::atomic<int> loads = 0, saves = 0, locks = 0;

private:
  // The count goes up before the hook runs, so a hook that reads the count sees its own call
  // included.
  void begin(std::string_view name, std::atomic<int>& count) {
    ++count;
    if (on_call) on_call(name);
  }

  std::shared_ptr<Store> inner_;
};

// Sessions over a file store in a fresh folder, with credentials of the fake service's issuer.
class SessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/quenlor-session-XXXXXX";
    // `mkdtemp` makes a fresh, unique folder, so the credential and lock files of one test never
    // meet another's. The `ASSERT` stops the test if this fails.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    // Every store call a session makes through `files` is counted. A second `FileStore` over
    // `folder` reads and locks the same files, as another process would.
    files = std::make_shared<WatchedStore>(std::make_shared<FileStore>(folder));
  }
  void TearDown() override { fs::remove_all(folder); }

  // The issuer is the fake service's own origin, so a credential whose resource lies under
  // `service.url(...)` matches the key's issuer.
  Issuer issuer() const { return Issuer::parse(service.url()).value(); }
  ProfileKey key(std::string_view profile = "default") const {
    return ProfileKey::create(issuer(), profile).value();
  }

  // A person's renewable credential: access token `access`, refresh token `refresh`.
  Credential person(std::string_view access, std::string_view refresh,
                    std::optional<std::string> token_endpoint = std::nullopt) const {
    auto c =
        Credential::create(CredentialKind::person, issuer(), service.url("/api/v1"), SecretText(access)).value();
    // 1000 Unix seconds is long past today, yet it is still more than 60 s after `now` = 0, so
    // `needs_refresh(0)` is false for this credential.
    c.set_expires_at(1000);
    c.set_scope({"read"});
    // `token_endpoint` defaults to the fake service's "/token", which the tests script with
    // `service.script`.
    return std::move(c).with_refresh(SecretText(refresh), "cli", token_endpoint.value_or(service.url("/token")));
  }

  // The session of `credential`, stored under `key` in `store`.
  Session::Shared stored(std::shared_ptr<Store> store, const ProfileKey& key, const Credential& credential) {
    // This uses `EXPECT` rather than `ASSERT` because the helper returns a value. A failed load
    // then throws from `value()` and ends the test.
    EXPECT_TRUE(store->save(key, credential));
    return Session::load(std::move(store), key).value();
  }

  // The prepared request of a session that must post one.
  static RefreshRequest prepared(Session& session) {
    // A session that adopts a rotation gives an empty optional here. The `EXPECT`s report that
    // case, and then `value()` throws instead of returning a request that was never made.
    auto request = session.refresh_request();
    EXPECT_TRUE(request) << request.error().message();
    EXPECT_TRUE(request && *request);
    return std::move(request.value().value());
  }

  // `more` goes in before the closing brace, so it must begin with a comma. An empty `refresh`
  // leaves the field out. Example: ("A2", "R2") gives
  // {"access_token":"A2","token_type":"Bearer","expires_in":3600,"refresh_token":"R2"}.
  static std::string token_answer(std::string_view access, std::string_view refresh, std::string_view more = "") {
    std::string body =
        R"({"access_token":")" + std::string(access) + R"(","token_type":"Bearer","expires_in":3600)";
    if (!refresh.empty()) body += R"(,"refresh_token":")" + std::string(refresh) + "\"";
    return body + std::string(more) + "}";
  }

  // Whether another open file description could take the profile's refresh lock now.
  bool lock_is_free(const ProfileKey& key) const {
    const fs::path path = folder / (store::file_stem(key) + ".lock");
    // The file is opened without `O_CREAT`. If the lock file does not exist, nobody can hold the
    // lock, so the answer is "free".
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return true;
    // `flock` locks belong to the open file description. This new open therefore conflicts with a
    // lock held elsewhere in this same process. `LOCK_NB` makes it fail at once instead of
    // waiting, and a lock it does take is released by `close`.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
  }

  static std::uint64_t unix_now() { return platform::unix_seconds(platform::SystemClock{}); }

  // The product's refresh of `session`; a failure that is not a sign-in error fails the test.
  std::expected<Refreshed, AuthError> refresh(Session::Shared session) {
    // The whole refresh runs to completion on the fixture's runtime. `ServiceDown`, `HttpError`
    // and `NotStarted` fail the test here; tests that expect them call `refresh_session` directly.
    auto refreshed = runtime->run(refresh_session(*runtime, http, std::move(session), clock));
    if (refreshed) return *refreshed;
    if (const auto* error = std::get_if<AuthError>(&refreshed.error().what)) return std::unexpected(*error);
    ADD_FAILURE() << "the refresh failed without a sign-in error";
    return std::unexpected(unexpected("no sign-in error"));
  }

  FakeService service;
  fs::path folder;
  std::shared_ptr<WatchedStore> files;
  // `runtime` must be declared before `http`, because members are built in declaration order and
  // `http` is created from `*runtime`.
  std::unique_ptr<platform::Runtime> runtime = std::move(platform::Runtime::create().value());
  platform::HttpClient http = platform::HttpClient::create(*runtime).value();
  // The real clock: the expiry a refresh writes is the current time plus `expires_in`, so the
  // tests bound it with `unix_now` taken before and after.
  platform::SystemClock clock;
};

TEST_F(SessionTest, LoadTakesTheStoredCredentialAtGenerationZero) {
  const auto session = stored(files, key(), person("A1", "R1"));
  EXPECT_EQ(session->key(), key());
  EXPECT_EQ(session->credential(), person("A1", "R1"));
  // A fresh session has replaced nothing yet, so its generation is 0.
  EXPECT_EQ(session->generation(), 0u);
}

TEST_F(SessionTest, LoadRefusesWhatIsNotThisProfilesSignIn) {
  // Nothing stored.
  EXPECT_EQ(Session::load(files, key("work")).error(), signed_out("work", SignedOutReason::not_signed_in));

  // A record of another issuer under this key.
  auto other = Credential::create(CredentialKind::person, Issuer::parse("https://other").value(),
                                  "https://other/api/v1", SecretText("A"))
                   .value();
  // The store accepts a record of another issuer under this key; only `Session::load` rejects it,
  // as unreadable.
  ASSERT_TRUE(files->save(key("work"), other));
  EXPECT_EQ(Session::load(files, key("work")).error(), signed_out("work", SignedOutReason::unreadable));

  // A store that fails passes its error on.
  const AuthError broken = AuthError::Store{StoreKind::file, "/x: Permission denied (os error 13)"};
  files->load_failure = broken;
  EXPECT_EQ(Session::load(files, key()).error(), broken);
}

TEST_F(SessionTest, SignInSavesTheCredentialOfTheKeysIssuerOnly) {
  const auto session = Session::sign_in(files, key(), person("A1", "R1"));
  ASSERT_TRUE(session);
  EXPECT_EQ((*session)->generation(), 0u);
  EXPECT_EQ(files->load(key()).value(), person("A1", "R1"));

  auto foreign = Credential::create(CredentialKind::person, Issuer::parse("https://other").value(),
                                    "https://other/api/v1", SecretText("A"))
                     .value();
  // The issuer is checked before the save, so nothing is written under "work", as the next check
  // confirms.
  EXPECT_EQ(Session::sign_in(files, key("work"), std::move(foreign)).error(),
            AuthError(AuthError::Invalid{"credential", "minted by a different issuer"}));
  EXPECT_EQ(files->load(key("work")).value(), std::nullopt);

  const AuthError broken = AuthError::Store{StoreKind::file, "/x: No space left on device"};
  // The save fails after the issuer check has passed, and its store error is returned unchanged
  // instead of a session.
  files->save_failure = broken;
  EXPECT_EQ(Session::sign_in(files, key("work"), person("A1", "R1")).error(), broken);
}

TEST_F(SessionTest, ATokenFromTheEnvironmentIsAServiceSessionThatCannotBeRenewed) {
  const auto session = Session::from_token(issuer(), SecretText("svc-token")).value();
  EXPECT_EQ(session->key().profile(), "env");
  EXPECT_EQ(session->key().issuer(), issuer());
  EXPECT_EQ(session->kind(), CredentialKind::service);
  EXPECT_EQ(session->channel(), Channel::rest);
  EXPECT_EQ(session->credential().resource(), service.url("/api/v1"));
  EXPECT_EQ(session->bearer_for(service.url("/api/v1/clients"))->expose(), "svc-token");
  // A token from the environment has no expiry, so it never needs renewing, even at the largest
  // `now`.
  EXPECT_FALSE(session->needs_refresh(most));

  const auto refused = session->refresh_request();
  ASSERT_FALSE(refused);
  // The reason is `expired`, but this profile's message points to the environment variable instead
  // of `auth login`.
  EXPECT_EQ(refused.error(), signed_out("env", SignedOutReason::expired));
  EXPECT_EQ(refused.error().message(),
            "Quenlor didn't accept the token in QUENLOR_TOKEN. Set a current one, or unset "
            "QUENLOR_TOKEN to use a saved sign-in.");

  // A token with a space in it is refused as not a bearer token.
  EXPECT_EQ(Session::from_token(issuer(), SecretText("two words")).error(),
            AuthError(AuthError::Invalid{"token", "empty, too long, or not a bearer token"}));
}

TEST_F(SessionTest, TheChannelFollowsTheCredentialsKind) {
  const struct {
    CredentialKind kind;
    Channel channel;
    std::string_view text;
  } cases[] = {
      {CredentialKind::agent, Channel::mcp, "mcp"},
      {CredentialKind::person, Channel::rest, "rest"},
      {CredentialKind::service, Channel::rest, "rest"},
  };
  // All three cases use the same resource, so only the kind decides the channel.
  for (const auto& c : cases) {
    auto credential = Credential::create(c.kind, issuer(), service.url("/api/mcp"), SecretText("A")).value();
    const auto session = Session::sign_in(std::make_shared<MemoryStore>(), key(), std::move(credential)).value();
    EXPECT_EQ(session->kind(), c.kind);
    EXPECT_EQ(session->channel(), c.channel);
    EXPECT_EQ(to_text(session->channel()), c.text);
  }
}

TEST_F(SessionTest, TheBearerGoesOnlyUnderTheResource) {
  const auto session = stored(files, key(), person("A1", "R1"));
  EXPECT_EQ(session->bearer_for(service.url("/api/v1"))->expose(), "A1");
  EXPECT_EQ(session->bearer_for(service.url("/api/v1/clients?page=2"))->expose(), "A1");
  // Matching is by path segment, not by text prefix: "/api/v10" starts with "/api/v1" as text but
  // is not under it.
  EXPECT_EQ(session->bearer_for(service.url("/api/v10/clients")), std::nullopt);
  // The token endpoint is on the same host as the resource, but it lies outside the resource's
  // path, so it never gets the access token.
  EXPECT_EQ(session->bearer_for(service.url("/token")), std::nullopt);
  EXPECT_EQ(session->bearer_for("https://elsewhere/api/v1"), std::nullopt);
}

TEST_F(SessionTest, NeedsRefreshWithinSixtySecondsOfTheEnd) {
  const std::uint64_t t = 1'700'000'000;
  const struct {
    std::optional<std::uint64_t> expires_at;
    std::uint64_t now;
    bool needs;
  } cases[] = {
      {t + 60, t, true},        {t + 61, t, false},          {t, t, true},
      {t - 5, t, true},         {std::nullopt, t, false},    {most, most - 30, true},
      {most, most - 61, false}, {std::nullopt, most, false},
  };
  // Example: the case expiring at `t + 60` with `now` = `t` ends within 60 s and needs a refresh,
  // while `t + 61` does not. At the top of the range, `most` against `most - 30` needs one, and
  // against `most - 61` does not.
  for (const auto& c : cases) {
    auto credential = person("A1", "R1");
    credential.set_expires_at(c.expires_at);
    const auto session = Session::sign_in(std::make_shared<MemoryStore>(), key(), std::move(credential)).value();
    EXPECT_EQ(session->needs_refresh(c.now), c.needs) << c.now;
  }
}

TEST_F(SessionTest, ACredentialWithoutRefreshDataFailsWithoutTouchingTheStore) {
  for (const std::string_view profile : {"default", "work"}) {
    auto plain =
        Credential::create(CredentialKind::person, issuer(), service.url("/api/v1"), SecretText("A1")).value();
    const auto session = stored(files, key(profile), plain);
    // The count is taken after `stored` has already loaded once, so any later load shows up as a
    // difference.
    const int loads = files->loads;
    const auto refused = session->refresh_request();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), signed_out(profile, SignedOutReason::expired));
    // Without refresh data, the refusal comes before the refresh lock is asked for or the store is
    // read again.
    EXPECT_EQ(files->locks, 0);
    EXPECT_EQ(files->loads, loads);
  }
  auto plain =
      Credential::create(CredentialKind::person, issuer(), service.url("/api/v1"), SecretText("A1")).value();
  // For the "default" profile the message carries no `--profile` option.
  EXPECT_EQ((*Session::sign_in(files, key(), std::move(plain)))->refresh_request().error().message(),
            "This token has expired. Run `quenlor auth login`.");
}

TEST_F(SessionTest, TheFormCarriesTheRefreshTokenClientAndResourceEncoded) {
  auto credential =
      Credential::create(CredentialKind::agent, issuer(), service.url("/api/mcp"), SecretText("A1")).value();
  // These values exercise form encoding: a space becomes "+", and "/", "+", "&", "=" and the UTF-8
  // bytes of "é" are percent-encoded, as the expected form below shows.
  credential = std::move(credential).with_refresh(SecretText("r/+ é&="), "cli ent", service.url("/token"));
  const auto session = stored(files, key(), credential);

  const RefreshRequest request = prepared(*session);
  EXPECT_EQ(request.token_endpoint, service.url("/token"));
  EXPECT_EQ(request.form.expose(),
            "grant_type=refresh_token&refresh_token=r%2F%2B+%C3%A9%26%3D&client_id=cli+ent"
            "&resource=http%3A%2F%2F127.0.0.1%3A" +
                std::to_string(service.port()) + "%2Fapi%2Fmcp");
  EXPECT_EQ(request.generation, 0u);
  // A file store gives a lock, and the request keeps it until it is dropped.
  EXPECT_TRUE(request.lock);
}

TEST_F(SessionTest, TheRefreshLockIsHeldUntilTheRequestIsDropped) {
  const auto session = stored(files, key(), person("A1", "R1"));
  {
    const RefreshRequest request = prepared(*session);
    EXPECT_FALSE(lock_is_free(key()));
  }
  // The request went out of scope at the closing brace; its `RefreshLock` released the lock file
  // there.
  EXPECT_TRUE(lock_is_free(key()));
}

TEST_F(SessionTest, AMemoryStoreNeedsNoLockAndIsNotReadAgain) {
  auto memory = std::make_shared<WatchedStore>(std::make_shared<MemoryStore>());
  const auto session = stored(memory, key(), person("A1", "R1"));
  const int loads = memory->loads;
  const RefreshRequest request = prepared(*session);
  EXPECT_FALSE(request.lock);
  // `refresh_lock` is still asked once; a memory store answers with no lock. The store is not read
  // again afterwards, since `loads` is unchanged.
  EXPECT_EQ(memory->locks, 1);
  EXPECT_EQ(memory->loads, loads);
}

TEST_F(SessionTest, ARotationStoredByAnotherProcessIsAdoptedInsteadOfPosted) {
  const auto session = stored(files, key(), person("A1", "R1"));
  const auto first = session->bearer_for(service.url("/api/v1"));

  // What a second process saves after renewing the same sign-in.
  Credential renewed = person("A2", "R2");
  renewed.set_expires_at(5000);
  // This save bypasses the session, as another process's save would, so the session still holds A1
  // and R1.
  ASSERT_TRUE(files->save(key(), renewed));

  const auto result = session->refresh_request();
  ASSERT_TRUE(result) << result.error().message();
  // Nothing to post: the session took the stored credential, moved to generation 1, and released
  // the lock, because no request is left to keep it.
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_EQ(session->generation(), 1u);
  EXPECT_EQ(session->credential(), renewed);
  EXPECT_EQ(session->bearer_for(service.url("/api/v1"))->expose(), "A2");
  // The token handed out before the adoption still reads A1.
  EXPECT_EQ(first->expose(), "A1");  // handed-out copies are independent
  EXPECT_TRUE(lock_is_free(key()));
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(SessionTest, AStoredCredentialWhoseRefreshTokenWasRemovedCountsAsARotation) {
  const auto session = stored(files, key(), person("A1", "R1"));
  // The stored record differs from the session's only by lacking the refresh data, and that alone
  // is adopted as a rotation.
  ASSERT_TRUE(files->save(
      key(),
      Credential::create(CredentialKind::person, issuer(), service.url("/api/v1"), SecretText("A2")).value()));
  EXPECT_EQ(session->refresh_request().value(), std::nullopt);
  EXPECT_EQ(session->generation(), 1u);
  EXPECT_FALSE(session->credential().refresh_token());

  // The adopted credential cannot be renewed again.
  EXPECT_EQ(session->refresh_request().error(), signed_out("default", SignedOutReason::expired));
}

TEST_F(SessionTest, UnderTheLockAMissingOrForeignRecordIsNotSignedIn) {
  const auto session = stored(files, key("work"), person("A1", "R1"));
  // Under the lock, a removed record gives `not_signed_in`, and the lock is released on this
  // error.
  ASSERT_TRUE(files->remove(key("work")));
  EXPECT_EQ(session->refresh_request().error(), signed_out("work", SignedOutReason::not_signed_in));
  EXPECT_TRUE(lock_is_free(key("work")));

  // A record of another issuer, written under this key's file.
  auto foreign = Credential::create(CredentialKind::person, Issuer::parse("https://other").value(),
                                    "https://other/api/v1", SecretText("A"))
                     .value();
  ASSERT_TRUE(files->save(key("work"), foreign));
  // Unlike `load`, which calls a foreign record unreadable, the re-read under the lock treats it
  // as not signed in. The session keeps its credential and generation.
  EXPECT_EQ(session->refresh_request().error(), signed_out("work", SignedOutReason::not_signed_in));
  EXPECT_EQ(session->generation(), 0u);
}

TEST_F(SessionTest, StoreFailuresOfTheLockAndTheReadArePassedOn) {
  const auto session = stored(files, key(), person("A1", "R1"));
  const AuthError broken = AuthError::Store{StoreKind::file, "/x: Permission denied (os error 13)"};
  files->lock_failure = broken;
  // Each store error is passed on as is. A failing read comes after the lock was taken, and the
  // lock is still released.
  EXPECT_EQ(session->refresh_request().error(), broken);
  files->lock_failure.reset();
  files->load_failure = broken;
  EXPECT_EQ(session->refresh_request().error(), broken);
  EXPECT_TRUE(lock_is_free(key()));
}

TEST_F(SessionTest, ARefreshTokenGoesOnlyToASafeEndpoint) {
  // An http endpoint on another host is refused. The lock file is free afterwards, and no request
  // is returned.
  const auto session = stored(files, key(), person("A1", "R1", std::string("http://sign-in.example/token")));
  const auto refused = session->refresh_request();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), AuthError(AuthError::Invalid{"token endpoint",
                                                          "http://sign-in.example/token: a refresh token is only "
                                                          "sent over https (or http on this computer)"}));
  EXPECT_TRUE(lock_is_free(key()));

  // https anywhere and http on this computer are fine.
  for (const std::string endpoint : {"https://sign-in.example/token", "http://localhost:1/t"}) {
    // Nothing is posted in this loop, so the unreachable port 1 does not matter; the check is only
    // that a request is prepared for each endpoint.
    const auto fine = stored(files, key(), person("A1", "R1", endpoint));
    EXPECT_EQ(prepared(*fine).token_endpoint, endpoint);
  }
}

TEST_F(SessionTest, TheMutexIsFreeWhileTheLockIsAwaitedAndTheStoreRead) {
  const auto session = stored(files, key(), person("A1", "R1"));
  const std::string url = service.url("/api/v1");
  std::vector<std::string> reached;
  std::vector<std::future<bool>> answers;
  // The hook runs inside the store call, while `refresh_request` is between taking or waiting for
  // the lock and reading the store.
  files->on_call = [&](std::string_view call) {
    // Another thread must be able to read the session meanwhile; a held mutex would keep it
    // waiting (the limit is only a guard against a hanging test). The reader keeps the session
    // alive and is not joined here, so a failure cannot turn into a deadlock.
    auto answer = std::make_shared<std::promise<bool>>();
    answers.push_back(answer->get_future());
    std::thread([session, answer, url] {
      answer->set_value(session->bearer_for(url).has_value() && session->generation() == 0);
    }).detach();
    EXPECT_EQ(answers.back().wait_for(10s), std::future_status::ready) << call;
    reached.emplace_back(call);
  };
  // The request is a temporary, so the lock is released at the end of this statement.
  EXPECT_TRUE(session->refresh_request().value());
  // The hook ran for exactly two calls, in this order: the lock is taken before the stored
  // credential is read again.
  EXPECT_EQ(reached, (std::vector<std::string>{"refresh_lock", "load"}));
  // Each reader saw the token and generation 0 while a store call was in progress, so it was not
  // kept waiting on the mutex.
  for (auto& answer : answers) EXPECT_TRUE(answer.get());
}

TEST_F(SessionTest, ARotatedAnswerRenewsTheSessionAndTheStore) {
  const auto session = stored(files, key(), person("A1", "R1"));
  service.script("POST", "/token", Reply::json(200, token_answer("A2", "R2")));
  const std::uint64_t before = unix_now();

  ASSERT_EQ(refresh(session), Refreshed::posted);
  EXPECT_EQ(session->generation(), 1u);
  EXPECT_EQ(session->bearer_for(service.url("/api/v1"))->expose(), "A2");
  const Credential now = session->credential();
  EXPECT_EQ(now.refresh_token()->expose(), "R2");
  // The expiry is the clock at completion plus `expires_in` = 3600, so it lies between `before` +
  // 3600 and the time after + 3600.
  EXPECT_GE(*now.expires_at(), before + 3600);
  EXPECT_LE(*now.expires_at(), unix_now() + 3600);
  // The answer carries no scope, so the old scope is kept.
  EXPECT_EQ(now.scope(), std::vector<std::string>{"read"});  // no scope in the answer
  EXPECT_EQ(now.client_id(), "cli");
  EXPECT_EQ(files->load(key()).value(), now);
  EXPECT_TRUE(lock_is_free(key()));

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/token");
  EXPECT_EQ(requests[0].header("content-type"), "application/x-www-form-urlencoded");
  // The refresh token travels only in the form; no access token goes to the token endpoint.
  EXPECT_EQ(requests[0].header("authorization"), std::nullopt);
  EXPECT_EQ(requests[0].body,
            "grant_type=refresh_token&refresh_token=R1&client_id=cli&resource=http%3A%2F%2F127.0."
            "0.1%3A" +
                std::to_string(service.port()) + "%2Fapi%2Fv1");
}

TEST_F(SessionTest, TheAnswersScopeAndExpiryReplaceTheOldOnes) {
  const auto session = stored(files, key(), person("A1", "R1"));
  const RefreshRequest request = prepared(*session);
  ASSERT_TRUE(
      session->complete_refresh(request, 200, token_answer("A2", "R2", R"(,"scope":" read  write ")"), most - 10));
  const Credential now = session->credential();
  EXPECT_EQ(now.scope(), (std::vector<std::string>{"read", "write"}));
  EXPECT_EQ(now.expires_at(), most);  // held at the largest value
}

TEST_F(SessionTest, RefusedAndUnusableAnswersLeaveTheSessionAsItWas) {
  const struct {
    int status;
    std::string body;
    AuthError error;
  } cases[] = {
      {400, R"({"error":"invalid_grant"})", signed_out("work", SignedOutReason::ended)},
      {400, R"({"error":"invalid_client","error_description":"x"})", signed_out("work", SignedOutReason::ended)},
      {401, R"({"error":"unauthorized_client"})", signed_out("work", SignedOutReason::ended)},
      {400, R"({"error":"invalid_scope"})", unexpected("token endpoint error invalid_scope (HTTP 400)")},
      {400, "<html>bad request</html>", unexpected("token endpoint answered HTTP 400")},
      {302, "", unexpected("token endpoint answered HTTP 302")},
      {200, "not json", unexpected("not an OAuth token response")},
      {200, R"({"access_token":"A2","token_type":"mac","expires_in":60,"refresh_token":"R2"})",
       unexpected("token type \"mac\", expected Bearer")},
      {200, token_answer("A2", "R1"), unexpected("the refresh token was not rotated")},
      {200, token_answer("A2", ""), unexpected("the refresh token was not rotated")},
  };
  const auto session = stored(files, key("work"), person("A1", "R1"));
  for (const auto& c : cases) {
    service.script("POST", "/token", Reply::json(c.status, c.body));
    const int saves = files->saves;
    EXPECT_EQ(refresh(session), std::unexpected(c.error)) << c.body;
    EXPECT_EQ(session->generation(), 0u);
    EXPECT_EQ(session->credential(), person("A1", "R1"));
    // A refused answer writes nothing to the store, and the lock is free again after each case.
    EXPECT_EQ(files->saves, saves);
    EXPECT_TRUE(lock_is_free(key("work")));
  }
  // Each case posted exactly once: the stored credential still matched, so nothing was adopted
  // instead.
  EXPECT_EQ(service.requests().size(), std::size(cases));
  EXPECT_EQ(signed_out("work", SignedOutReason::ended).message(),
            "Your sign-in has ended. Run `quenlor auth login --profile work`.");
}

// A server error is the sign-in service being down, whatever its body says, and a token
// endpoint that can't be reached gives no answer at all: neither is a refusal of the sign-in.
// Each post goes out on a connection of its own.
TEST_F(SessionTest, ServerErrorsAndNoAnswerAreNotRefusals) {
  const auto session = stored(files, key(), person("A1", "R1"));
  for (const std::uint16_t status : {500, 503}) {
    // The body names `invalid_grant`, but a status of 500 or more is `ServiceDown` whatever the
    // body says.
    service.script("POST", "/token", Reply::json(status, R"({"error":"invalid_grant"})"));
    const auto refreshed = runtime->run(refresh_session(*runtime, http, session, clock));
    ASSERT_FALSE(refreshed);
    const auto* down = std::get_if<RefreshFailure::ServiceDown>(&refreshed.error().what);
    ASSERT_NE(down, nullptr) << status;
    EXPECT_EQ(down->status, status);
    EXPECT_EQ(session->credential(), person("A1", "R1"));
    EXPECT_TRUE(lock_is_free(key()));
  }
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The two posts came on different connections, because each refresh post is marked not
  // repeatable.
  EXPECT_NE(requests[0].connection, requests[1].connection);

  const test::SilentPort closed(false);
  // The token endpoint is this port's origin, which gives no answer. The send fails with an
  // `HttpError`, and the session stays at generation 0.
  const auto unreachable = stored(files, key("work"), person("A1", "R1", closed.origin() + "/token"));
  const auto refreshed = runtime->run(refresh_session(*runtime, http, unreachable, clock));
  ASSERT_FALSE(refreshed);
  EXPECT_TRUE(std::holds_alternative<platform::HttpError>(refreshed.error().what));
  EXPECT_EQ(unreachable->generation(), 0u);
  EXPECT_TRUE(lock_is_free(key("work")));
}

TEST_F(SessionTest, AnAnswerToAnOlderGenerationIsDropped) {
  auto memory = std::make_shared<MemoryStore>();
  const auto session = stored(memory, key(), person("A1", "R1"));
  const RefreshRequest first = prepared(*session);
  // A memory store has no lock, so both requests carry generation 0.
  const RefreshRequest second = prepared(*session);  // no lock between them in memory
  ASSERT_TRUE(session->complete_refresh(first, 200, token_answer("A2", "R2"), 1));
  ASSERT_EQ(session->generation(), 1u);

  // Not even the rotation check applies: the answer is simply stale.
  EXPECT_TRUE(session->complete_refresh(second, 200, token_answer("A3", "R3"), 2));
  // R2 is the session's current refresh token, so this answer would fail the rotation check, but a
  // stale generation is dropped before that check and reports success.
  EXPECT_TRUE(session->complete_refresh(second, 200, token_answer("A3", "R2"), 2));
  EXPECT_EQ(session->generation(), 1u);
  EXPECT_EQ(session->bearer_for(service.url("/api/v1"))->expose(), "A2");
  // The stale answers reached neither the session nor the store.
  EXPECT_EQ(memory->load(key()).value()->access_token().expose(), "A2");
}

TEST_F(SessionTest, AFailedSaveIsReportedButTheNewTokensAreInUse) {
  const auto session = stored(files, key(), person("A1", "R1"));
  const AuthError broken = AuthError::Store{StoreKind::file, "/x: No space left on device"};
  files->save_failure = broken;
  const RefreshRequest request = prepared(*session);
  // The save fails, yet the session already holds A2 at generation 1. The error is still returned.
  EXPECT_EQ(session->complete_refresh(request, 200, token_answer("A2", "R2"), 1).error(), broken);
  EXPECT_EQ(session->generation(), 1u);
  EXPECT_EQ(session->bearer_for(service.url("/api/v1"))->expose(), "A2");
}

TEST_F(SessionTest, ASecondSessionWaitingForTheLockAdoptsTheFirstOnesRotation) {
  // Two sessions over two stores of one folder, as two processes would have them: the lock
  // belongs to each open of the lock file, so they exclude each other like processes do.
  auto other = std::make_shared<WatchedStore>(std::make_shared<FileStore>(folder));
  const auto first = stored(files, key(), person("A1", "R1"));
  const auto second = Session::load(other, key()).value();
  service.script("POST", "/token", Reply::json(200, token_answer("A2", "R2")));

  std::promise<void> waiting;
  // The hook fires as `refresh_lock` begins, just before the second session blocks on the lock
  // that the first one holds.
  other->on_call = [&](std::string_view call) {
    if (call == "refresh_lock") waiting.set_value();
  };
  std::optional<RefreshRequest> request = prepared(*first);
  auto racer = std::async(std::launch::async, [&] { return second->refresh_request(); });
  // The second session is now at the lock the first one holds (the limit is only a guard).
  if (waiting.get_future().wait_for(10s) != std::future_status::ready) {
    // Dropping the request frees the lock, so `racer` can finish. The future from `std::async`
    // waits for it when destroyed, and without this the test would hang.
    request.reset();
    FAIL() << "the second session never asked for the refresh lock";
  }

  auto answer = runtime->run([&]() -> platform::Task<std::expected<platform::HttpResponse, platform::HttpError>> {
    platform::HttpRequest post("POST", request->token_endpoint);
    post.body.assign(request->form.expose());
    co_return co_await http.send(std::move(post));
  }());
  ASSERT_TRUE(answer);
  // The answer is applied while the first session still holds the lock, so the second session's
  // re-read can only see the rotation once it is saved.
  ASSERT_TRUE(first->complete_refresh(*request, answer->status, answer->body, 1));
  request.reset();  // releases the lock

  const auto adopted = racer.get();
  ASSERT_TRUE(adopted) << adopted.error().message();
  EXPECT_EQ(*adopted, std::nullopt);
  // The second session posted nothing; it re-read the saved rotation under the lock and adopted
  // it.
  EXPECT_EQ(second->generation(), 1u);
  EXPECT_EQ(second->credential(), first->credential());
  EXPECT_EQ(service.requests().size(), 1u);
}

// The command's other calls read the session on the loop's thread while the blocking half of a
// refresh runs on a thread of its own: here that thread waits at the refresh lock, then adopts
// the rotation that the lock's holder saved. Every read sees the credential before or after,
// whole. Each accessor is read alone, so that no other one's lock orders the threads: the
// ThreadSanitizer build fails this test when any of them, or the adoption, goes around the
// session's mutex.
TEST_F(SessionTest, TheLoopReadsTheSessionWhileAWaitingRefreshAdoptsARotation) {
  const Credential original = person("A1", "R1");
  Credential renewed = person("A2", "R2");
  renewed.set_expires_at(5000);
  const std::string url = service.url("/api/v1");
  const struct {
    const char* name;
    std::function<void(const Session&)> read;
  } readers[] = {
      {"credential",
       [&](const Session& s) {
         const Credential now = s.credential();
         EXPECT_TRUE(now == original || now == renewed);
       }},
      {"generation", [](const Session& s) { EXPECT_LE(s.generation(), 1u); }},
      {"bearer_for",
       [&](const Session& s) {
         const auto bearer = s.bearer_for(url);
         EXPECT_TRUE(bearer && (bearer->expose() == "A1" || bearer->expose() == "A2"));
       }},
      {"kind", [](const Session& s) { EXPECT_EQ(s.kind(), CredentialKind::person); }},
      // Both credentials end long after the first minute.
      {"needs_refresh", [](const Session& s) { EXPECT_FALSE(s.needs_refresh(0)); }},
  };
  for (const auto& reader : readers) {
    SCOPED_TRACE(reader.name);
    // Each round stores the original again under the same key, so every reader starts from A1 and
    // R1.
    const auto session = stored(files, key(), original);
    // Another process holds the lock while it saves its renewal of the same sign-in.
    FileStore other(folder);
    // The other store takes the lock before it saves, so the session's refresh waits at the lock
    // and its re-read finds `renewed`.
    std::optional<RefreshLock> held = other.refresh_lock(key()).value();
    ASSERT_TRUE(other.save(key(), renewed));

    // It is set on the blocking pool thread and read by the loop's reader, hence atomic.
    std::atomic<bool> at_lock = false;
    files->on_call = [&](std::string_view call) {
      if (call == "refresh_lock") at_lock = true;
    };
    bool refreshed = false;
    auto refresher = [&]() -> platform::Task<std::expected<Refreshed, RefreshFailure>> {
      auto result = co_await refresh_session(*runtime, http, session, clock);
      // It is set only after `refresh_session` has returned, which ends the reading loop.
      refreshed = true;
      co_return result;
    };
    auto read_until_refreshed = [&]() -> platform::Task<void> {
      while (!refreshed) {
        reader.read(*session);
        // The other process lets go once the refresh waits for it (or is about to): the
        // adoption comes after at least one read here.
        if (at_lock) held.reset();
        co_await runtime->sleep(1ms);
      }
    };
    // `join` runs both tasks to completion. The reader's result is empty and is ignored.
    auto [result, ignored] = runtime->run(platform::join(refresher(), read_until_refreshed()));

    ASSERT_TRUE(result);
    EXPECT_EQ(*result, Refreshed::adopted);
    EXPECT_EQ(session->credential(), renewed);
    EXPECT_EQ(session->generation(), 1u);
    // The hook captures this round's `at_lock`, which dies at the end of the round, and `files`
    // outlives it.
    files->on_call = nullptr;
  }
  // Every round adopted the rotation; none posted to the token endpoint.
  EXPECT_TRUE(service.requests().empty());
  EXPECT_TRUE(lock_is_free(key()));
}

}  // namespace
}  // namespace quenlor
