/*
 * Tests for `Issuer::parse` normal forms and refusals, for `StoreKind` words, and for the profile
 * name rule of `ProfileKey`. Errors are checked by their field and their full quoted text.
 */
#include "auth/profile.h"

#include <string>

#include <gtest/gtest.h>

#include "auth/auth_error.h"
#include "output/text.h"

namespace quenlor {
namespace {

ProfileKey key(std::string_view profile) {
  return ProfileKey::create(Issuer::parse("https://h").value(), profile).value();
}

// Cases include trimming, a lone "/" and case being lowered away, http kept for loopback hosts,
// and an explicit default port ":443" kept as written.
TEST(IssuerParse, NormalisesAnOrigin) {
  struct Case {
    std::string_view text, issuer;
  };
  const Case cases[] = {
      {"  HTTPS://H:8443/ \t", "https://h:8443"},
      {"https://h", "https://h"},
      {"https://h/", "https://h"},
      {"\xC2\xA0https://h\xE3\x80\x80\n", "https://h"},  // Unicode white space around it
      {"http://localhost:3000", "http://localhost:3000"},
      {"http://127.0.0.1:9", "http://127.0.0.1:9"},
      {"http://[::1]:8080", "http://[::1]:8080"},
      {"https://h:443", "https://h:443"},
  };
  for (const auto& c : cases) {
    const auto issuer = Issuer::parse(c.text);
    ASSERT_TRUE(issuer) << c.text << ": " << issuer.error().message();
    EXPECT_EQ(issuer->text(), c.issuer);
    // The width 30 is ignored, so the brackets hold the bare issuer text.
    EXPECT_EQ(fmt::format("[{:>30}]", *issuer), "[" + std::string(c.issuer) + "]");
  }
}

TEST(IssuerParse, RefusesWithTheReasonAndTheInputAsGiven) {
  constexpr std::string_view not_url = "not an http(s) URL";
  constexpr std::string_view origin = "an issuer is an origin, with no path, query or fragment";
  constexpr std::string_view https = "must use https";
  struct Case {
    std::string_view text, reason;
  };
  // A user part makes a text not a URL; hosts such as "localhost.h" are not this computer, so http
  // is refused for them.
  const Case cases[] = {
      {"https://u@h", not_url},
      {"ftp://h", not_url},
      {"https://", not_url},
      {"h", not_url},
      {"", not_url},
      {"https://h?x", origin},
      {"https://h#", origin},
      {"https://h//", origin},
      {"https://h/x", origin},
      {"http://h/x", origin},  // the origin rule comes before the https rule
      {"http://h", https},
      {"http://localhost.h", https},
      {"http://127.0.0.1.h:80", https},
      {" http://h ", https},
  };
  for (const auto& c : cases) {
    const auto issuer = Issuer::parse(c.text);
    ASSERT_FALSE(issuer) << c.text;
    const auto* invalid = issuer.error().as<AuthError::Invalid>();
    ASSERT_NE(invalid, nullptr) << c.text;
    EXPECT_EQ(invalid->field, "issuer");
    EXPECT_EQ(invalid->text, std::string(c.text) + ": " + std::string(c.reason));
  }
}

// Matching is exact, so a case change, a leading space, another word or an empty text all fail
// with the same list of choices.
TEST(StoreKindParse, ExactWordsOnly) {
  EXPECT_EQ(StoreKind::parse("keyring").value(), StoreKind::keyring);
  EXPECT_EQ(StoreKind::parse("file").value(), StoreKind::file);
  EXPECT_EQ(StoreKind::parse("ephemeral").value(), StoreKind::ephemeral);
  struct Case {
    std::string_view text, message;
  };
  const Case cases[] = {
      {"Keyring", R"(Invalid credential store: "Keyring"; use keyring, file or ephemeral)"},
      {" file", R"(Invalid credential store: " file"; use keyring, file or ephemeral)"},
      {"memory", R"(Invalid credential store: "memory"; use keyring, file or ephemeral)"},
      {"", R"(Invalid credential store: ""; use keyring, file or ephemeral)"},
  };
  for (const auto& c : cases) {
    const auto kind = StoreKind::parse(c.text);
    ASSERT_FALSE(kind) << c.text;
    EXPECT_EQ(kind.error().message(), c.message);
  }
}

// 64 bytes is the longest accepted name; 65, an upper-case letter, a dot, a space or a non-ASCII
// letter is refused.
TEST(ProfileKeyCreate, ProfileNameRule) {
  for (const std::string& name : {std::string("default"), std::string("agent"), std::string("a"),
                                  std::string("my-profile_2"), std::string(64, 'x')}) {
    EXPECT_TRUE(ProfileKey::create(Issuer::parse("https://h").value(), name)) << name;
  }
  for (const std::string& name : {std::string(""), std::string(65, 'x'), std::string("Work"), std::string("a.b"),
                                  std::string("a b"), std::string("\xC3\xA9")}) {
    const auto made = ProfileKey::create(Issuer::parse("https://h").value(), name);
    ASSERT_FALSE(made) << name;
    EXPECT_EQ(made.error(),
              AuthError(AuthError::Invalid{
                  "profile name", text::debug_quote(name) + "; use 1 to 64 lower-case letters, digits, - or _"}));
  }
  // The key text joins the issuer's normal form and the name with "#".
  EXPECT_EQ(key("work").text(), "https://h#work");
}

}  // namespace
}  // namespace quenlor
