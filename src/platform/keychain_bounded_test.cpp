// Keychain calls that can be left: one that answers passes through; one that does not answer is
// left at its bound, or at once when the stop is raised, and finishes later on its own thread
// without reaching the caller.

#include "platform/keychain_bounded.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "fake_keychain.h"

namespace quenlor::platform {
namespace {

using namespace std::chrono_literals;

const KeychainItem item = KeychainItem::make("com.quenlor.cli", "https://h#default").value();

// A keychain whose calls wait at a gate until the test opens it, as a service that does not
// answer does; it tells when a call has come in and when one has ended.
class GatedKeychain final : public Keychain {
public:
  std::expected<void, KeychainError> save(const KeychainItem& saved, std::string_view secret) override {
    pass_gate();
    auto result = inner_.save(saved, secret);
    ended();
    return result;
  }
  std::expected<KeychainRead, KeychainError> load(const KeychainItem& loaded, const SecretReader& read) override {
    pass_gate();
    auto result = inner_.load(loaded, read);
    ended();
    return result;
  }
  std::expected<bool, KeychainError> remove(const KeychainItem& removed) override {
    pass_gate();
    auto result = inner_.remove(removed);
    ended();
    return result;
  }

  test::FakeKeychain& inner() { return inner_; }

  void wait_for_calls(int count) {
    std::unique_lock held(mutex_);
    changed_.wait(held, [&] { return calls_ >= count; });
  }
  void open_and_wait_for_ends(int count) {
    std::unique_lock held(mutex_);
    open_ = true;
    changed_.notify_all();
    changed_.wait(held, [&] { return ends_ >= count; });
  }
  int calls() {
    std::lock_guard held(mutex_);
    return calls_;
  }

private:
  void pass_gate() {
    std::unique_lock held(mutex_);
    ++calls_;
    changed_.notify_all();
    changed_.wait(held, [&] { return open_; });
  }
  void ended() {
    std::lock_guard held(mutex_);
    ++ends_;
    changed_.notify_all();
  }

  test::FakeKeychain inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int calls_ = 0;
  int ends_ = 0;
};

// A stop signal the test raises.
class TestStop {
public:
  TestStop() { EXPECT_EQ(::pipe2(ends_, O_CLOEXEC), 0); }
  ~TestStop() {
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  StopSignal signal() const { return StopSignal(ends_[0]); }
  void raise() { EXPECT_EQ(::write(ends_[1], "!", 1), 1); }

private:
  int ends_[2] = {-1, -1};
};

TEST(BoundedKeychain, PassesOnACallThatAnswersInTime) {
  test::FakeKeychain inner;
  BoundedKeychain keychain(inner, {.bound = 1h});
  ASSERT_TRUE(keychain.save(item, "record"));
  EXPECT_EQ(inner.secret(item), "record");
  std::string read;
  EXPECT_EQ(keychain.load(item, [&](std::string_view secret) { read = secret; }), KeychainRead::found);
  EXPECT_EQ(read, "record");
  EXPECT_EQ(keychain.remove(item), true);
  EXPECT_EQ(keychain.load(item, [&](std::string_view) { read = "called"; }), KeychainRead::none);
  EXPECT_EQ(read, "record") << "nothing read, nothing handed on";

  const KeychainError failure{KeychainFailure::failed, "NoReply"};
  inner.fail_with(failure);
  EXPECT_EQ(keychain.save(item, "x").error(), failure);
  EXPECT_EQ(keychain.remove(item).error(), failure);
}

// Each call waits at the gate; it is left at the bound, or when the stop is raised. Opened later,
// the gate lets it finish on its thread: a save still lands, and a secret read reaches nobody.
TEST(BoundedKeychain, LeavesACallThatDoesNotAnswer) {
  struct Case {
    std::string name;
    // The call's error; none when it succeeded.
    std::function<std::optional<KeychainError>(Keychain&, std::string& read)> call;
  };
  const auto error_of = [](const auto& result) -> std::optional<KeychainError> {
    if (result) return std::nullopt;
    return result.error();
  };
  const Case calls[] = {
      {"save", [&](Keychain& k, std::string&) { return error_of(k.save(item, "new")); }},
      {"load",
       [&](Keychain& k, std::string& read) {
         return error_of(k.load(item, [&read](std::string_view s) { read = s; }));
       }},
      {"remove", [&](Keychain& k, std::string&) { return error_of(k.remove(item)); }},
  };
  for (const bool by_stop : {false, true}) {
    for (const Case& c : calls) {
      SCOPED_TRACE(c.name + (by_stop ? ", stopped" : ", at its bound"));
      GatedKeychain gated;
      gated.inner().put(item, "old");
      TestStop stop;
      BoundedKeychain keychain(gated, {.bound = by_stop ? 1h : 100ms, .stop = stop.signal()});
      std::string read = "nothing";
      std::optional<KeychainError> failure;
      if (by_stop) {
        std::thread raiser([&] {
          gated.wait_for_calls(1);
          stop.raise();
        });
        failure = c.call(keychain, read);
        raiser.join();
      } else {
        failure = c.call(keychain, read);
      }
      if (by_stop) {
        EXPECT_EQ(failure, (KeychainError{KeychainFailure::stopped, "the interrupt ended the wait for the keychain"}));
      } else {
        EXPECT_EQ(failure, (KeychainError{KeychainFailure::no_answer, "the keychain did not answer within 100 ms"}));
      }

      gated.open_and_wait_for_ends(1);
      EXPECT_EQ(read, "nothing");
      if (c.name == "save") {
        EXPECT_EQ(gated.inner().secret(item), "new") << "a save left behind may still land";
      }
    }
  }
}

TEST(BoundedKeychain, StartsNoCallOnceStopped) {
  GatedKeychain gated;
  TestStop stop;
  stop.raise();
  BoundedKeychain keychain(gated, {.bound = 1h, .stop = stop.signal()});
  EXPECT_EQ(keychain.save(item, "new").error().failure, KeychainFailure::stopped);
  EXPECT_EQ(keychain.load(item, [](std::string_view) {}).error().failure, KeychainFailure::stopped);
  EXPECT_EQ(keychain.remove(item).error().failure, KeychainFailure::stopped);
  EXPECT_EQ(gated.calls(), 0);
}

}  // namespace
}  // namespace quenlor::platform
