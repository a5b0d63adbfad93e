/*
 * Tests for `base64url` against known encodings, for the length, alphabet and freshness of
 * `random_text`, and for `pkce_challenge` against a published example.
 */
#include "auth/random.h"

#include <gtest/gtest.h>

#include <set>

#include "auth/pkce.h"

namespace quenlor::login {
namespace {

std::string b64(std::string_view bytes) {
  return base64url({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
}

TEST(Base64url, EncodesWithoutPadding) {
  EXPECT_EQ(b64(""), "");
  EXPECT_EQ(b64("f"), "Zg");
  EXPECT_EQ(b64("fo"), "Zm8");
  EXPECT_EQ(b64("foo"), "Zm9v");
  EXPECT_EQ(b64("foob"), "Zm9vYg");
  // The bits 111110 111111 111110 111111 give indices 62, 63, 62 and 63.
  EXPECT_EQ(b64("\xFB\xFF\xBF"), "-_-_");  // the two characters that differ from base64
  // 32 bytes: ten full groups make 40 characters, and two left-over bytes add 3, so 43.
  EXPECT_EQ(b64(std::string(32, '\0')).size(), 43u);
}

bool is_base64url(const std::string& text) {
  return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
         std::string::npos;
}

TEST(RandomText, DrawsFreshTextsOfTheRightLength) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string state = random_text(24);
    const std::string verifier = random_text(32);
    // 24 bytes give 32 characters and 32 bytes give 43, the verifier's length.
    EXPECT_EQ(state.size(), 32u);
    EXPECT_EQ(verifier.size(), 43u);
    EXPECT_TRUE(is_base64url(state) && is_base64url(verifier)) << state << " " << verifier;
    seen.insert(state);
    seen.insert(verifier);
  }
  // All 100 texts must differ, so no draw is repeated.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(RandomText, ServesMoreThanOneCallOfTheEntropySource) {
  // 600 bytes take three calls of at most 256 bytes each.
  const std::string text = random_text(600);
  // 600 bytes form 200 full groups of 4 characters each.
  EXPECT_EQ(text.size(), 800u);
  EXPECT_TRUE(is_base64url(text));
  EXPECT_EQ(random_text(0), "");
}

TEST(PkceChallenge, MatchesTheS256Example) {
  // The worked example of RFC 7636, appendix B.
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

}  // namespace
}  // namespace quenlor::login
