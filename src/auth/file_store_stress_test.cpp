// A process killed at a random moment while it saves a sign-in, over and over
// (QUENLOR_STRESS_ROUNDS rounds, 300 by default): what the next process reads is always one
// whole record, never a torn one.

#include <signal.h>

#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "auth/file_store.h"
#include "child_process.h"
#include "stress_rounds.h"
#include "temporary_folder.h"

namespace quenlor {
namespace {

using test::run_child;
using test::wait_for;

TEST(FileStoreStress, AProcessKilledWhileSavingNeverLeavesATornRecord) {
  const test::TemporaryFolder root;
  FileStore store(root.path() / "quenlor");
  const Issuer issuer = Issuer::parse("https://h").value();
  const ProfileKey key = ProfileKey::create(issuer, "default").value();
  // Two records of very different lengths: a torn file would be neither.
  const Credential small =
      Credential::create(CredentialKind::person, issuer, "https://h/api/v1", SecretText("small")).value();
  const Credential large =
      Credential::create(CredentialKind::person, issuer, "https://h/api/v1", SecretText("large"))
          .value()
          .with_refresh(SecretText(std::string(30000, 'r')), "client", "https://h/token");
  ASSERT_TRUE(store.save(key, small));

  std::random_device seed_source;
  const unsigned seed = seed_source();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  const int rounds = test::stress_rounds(300);
  for (int round = 0; round < rounds; ++round) {
    const pid_t saver = run_child([&] {
      for (unsigned n = 0;; ++n) (void)store.save(key, n % 2 == 0 ? large : small);
      return 0;
    });
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(saver, SIGKILL);
    wait_for(saver);

    const auto loaded = store.load(key);
    ASSERT_TRUE(loaded) << "round " << round << ", seed " << seed << ": " << loaded.error().message();
    ASSERT_TRUE(*loaded == small || *loaded == large) << "round " << round << ", seed " << seed;
  }
}

}  // namespace
}  // namespace quenlor
