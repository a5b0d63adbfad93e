#include "auth/url.h"

#include <gtest/gtest.h>

#include "auth/issuer.h"

namespace quenlor {
namespace {

TEST(SplitUrl, OriginIsLowerCasedAndKeptOtherwise) {
  struct Case {
    std::string_view url, origin, path;
  };
  const Case cases[] = {
      {"HTTPS://H:8443/a/b?c#d", "https://h:8443", "/a/b"},
      {"https://h/p?q#f", "https://h", "/p"},
      {"https://h?q", "https://h", ""},
      {"https://h#f/x", "https://h", ""},
      {"https://h", "https://h", ""},
      {"https://h/", "https://h", "/"},
      {"https://h:443/", "https://h:443", "/"},       // the default port stays
      {"http://[::1]:8080/cb", "http://[::1]:8080", "/cb"},
      {"https://h/%2E%2e/A", "https://h", "/%2E%2e/A"},  // nothing decoded, path case kept
      {"https://h/a://b", "https://h", "/a://b"},
      {"HtTp://Example.COM:80", "http://example.com:80", ""},
  };
  for (const auto& c : cases) {
    const auto split = credential::split_url(c.url);
    ASSERT_TRUE(split) << c.url;
    EXPECT_EQ(split->origin, c.origin) << c.url;
    EXPECT_EQ(split->path, c.path) << c.url;
  }
}

TEST(SplitUrl, RefusesWhatIsNoHttpUrl) {
  for (std::string_view url : {"h", "https:/h", "ftp://h", "https://", "https:///x",
                               "https://?q", "https://u@h", "https://u:p@h/x", "https://h@",
                               " https://h", "httpss://h", "", "://h"}) {
    EXPECT_FALSE(credential::split_url(url)) << url;
  }
}

TEST(IsLoopback, OnlyTheThreeNamesOfThisComputerBehindHttp) {
  struct Case {
    std::string_view origin;
    bool loopback;
  };
  const Case cases[] = {
      {"http://127.0.0.1", true},      {"http://127.0.0.1:8976", true},
      {"http://localhost", true},      {"http://localhost:3000", true},
      {"http://[::1]", true},          {"http://[::1]:8080", true},
      {"http://[::1", true},           // no "]": the host runs to the end
      {"https://localhost", false},    {"https://127.0.0.1:9", false},
      {"http://localhost.h", false},   {"http://127.0.0.2", false},
      {"http://[::2]", false},         {"http://::1", false},
      {"http://h", false},             {"http://LOCALHOST", false},  // callers lower-case first
      {"http://http://localhost", true},
  };
  for (const auto& c : cases) EXPECT_EQ(credential::is_loopback(c.origin), c.loopback) << c.origin;
}

TEST(IsSafeEndpoint, HttpsOrHttpOnThisComputer) {
  struct Case {
    std::string_view url;
    bool safe;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8976/oauth/callback", true},
      {"HTTP://LOCALHOST:1/token", true},
      {"https://h/token", true},
      {"HTTPS://H/token", true},
      {"http://h/x", false},
      {"http://localhost.evil/x", false},
      {"https://u@h/", false},
      {"token", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(credential::is_safe_endpoint(c.url), c.safe) << c.url;
}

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

}  // namespace
}  // namespace quenlor
