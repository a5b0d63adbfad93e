/*
 * Checks the shape of 200 new keys and that all of them are distinct.
 */
#include "net/idempotency_key.h"

#include <set>

#include <gtest/gtest.h>

namespace quenlor::net {
namespace {

TEST(IdempotencyKey, IsAVersionFourUuidInLowerCase) {
  std::set<std::string> seen;
  // Enough keys that each of the four variant digits turns up.
  std::set<char> variants;
  for (int i = 0; i < 200; ++i) {
    const std::string key = new_idempotency_key();
    ASSERT_EQ(key.size(), 36u) << key;
    for (std::size_t at = 0; at < key.size(); ++at) {
      // Indexes 8, 13, 18 and 23 are the dashes; 14 is byte 6's high digit and 19 is byte 8's.
      if (at == 8 || at == 13 || at == 18 || at == 23) {
        ASSERT_EQ(key[at], '-') << key;
      } else {
        ASSERT_TRUE((key[at] >= '0' && key[at] <= '9') || (key[at] >= 'a' && key[at] <= 'f')) << key;
      }
    }
    EXPECT_EQ(key[14], '4') << key;
    ASSERT_NE(std::string("89ab").find(key[19]), std::string::npos) << key;
    variants.insert(key[19]);
    seen.insert(key);
  }
  EXPECT_EQ(seen.size(), 200u);
  // Each variant digit has a one-in-four chance per key, so over 200 keys missing one is all but
  // impossible.
  EXPECT_EQ(variants.size(), 4u);
}

}  // namespace
}  // namespace quenlor::net
