/*
 * Installs a release observer that logs each freed buffer's capacity and whether all of its bytes
 * were zero, then checks that dropping, growing, clearing and move-assigning all hand back zeroed
 * buffers. Separate tests cover clone, move, equality and `append_with`.
 */
#include "auth/secret_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quenlor {
namespace {

// Records every buffer given back, with whether all of its bytes were zero at that moment.
struct Releases {
  // Kept static because the observer is a plain function pointer with no context; `SetUp` empties
  // it.
  static inline std::vector<std::pair<std::size_t, bool>> seen;
  static void observe(const char* data, std::size_t capacity) {
    bool zero = true;
    for (std::size_t i = 0; i < capacity; ++i) zero = zero && data[i] == 0;
    seen.emplace_back(capacity, zero);
  }
};

class SecretTextWipe : public ::testing::Test {
protected:
  void SetUp() override {
    Releases::seen.clear();
    secret_text_testing::set_release_observer(&Releases::observe);
  }
  // Removing the observer keeps later tests from writing into `seen`.
  void TearDown() override { secret_text_testing::set_release_observer(nullptr); }
};

TEST_F(SecretTextWipe, DroppedTextIsZeroedBeforeItsMemoryIsFreed) {
  { SecretText secret("token-1234567890"); }
  ASSERT_EQ(Releases::seen.size(), 1u);
  EXPECT_TRUE(Releases::seen[0].second);
}

TEST_F(SecretTextWipe, EveryOutgrownBufferIsZeroedToo) {
  {
    SecretText secret;
    const std::string piece(100, 'k');
    // The capacity grows at appends 1, 2, 3, 5, 9 and 17 (100→200→400→800→1600→3200), so five
    // buffers are outgrown before the check and a sixth is released when the text is dropped.
    for (int i = 0; i < 20; ++i) secret.append(piece);  // grows several times
    EXPECT_EQ(secret.size(), 2000u);
    EXPECT_GE(Releases::seen.size(), 3u);
  }
  // By this point the log also holds the final buffer, released at the end of the scope.
  for (const auto& [capacity, zero] : Releases::seen) EXPECT_TRUE(zero) << capacity;
}

TEST_F(SecretTextWipe, ClearAndMoveAssignmentWipeTheTextTheyDrop) {
  SecretText a("first-secret");
  a.clear();
  EXPECT_TRUE(a.empty());
  SecretText b("second-secret");
  // The temporary's buffer moves into `b` and the temporary frees nothing, so the two releases are
  // `a`'s clear and "second-secret".
  b = SecretText("third-secret");  // "second-secret" is released here
  EXPECT_EQ(b.expose(), "third-secret");
  ASSERT_EQ(Releases::seen.size(), 2u);
  EXPECT_TRUE(Releases::seen[0].second);
  EXPECT_TRUE(Releases::seen[1].second);
}

TEST(SecretText, CloneAndMoveKeepTheBytes) {
  SecretText a("abc");
  SecretText b = a.clone();
  EXPECT_EQ(a, b);
  EXPECT_NE(a.expose().data(), b.expose().data());
  SecretText c = std::move(a);
  EXPECT_EQ(c.expose(), "abc");
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
  EXPECT_NE(c, SecretText("abd"));
  EXPECT_NE(c, SecretText("abcd"));
  EXPECT_EQ(SecretText(), SecretText(""));
}

TEST(SecretText, AppendWithWritesInPlace) {
  SecretText s("x=");
  // There is room for 8 bytes, but the size grows only by the 5 that were written.
  s.append_with(8, [](char* p) {
    for (char c : std::string_view("12345")) *p++ = c;
    return p;
  });
  EXPECT_EQ(s.expose(), "x=12345");
}

}  // namespace
}  // namespace quenlor
