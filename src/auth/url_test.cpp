/*
 * Tests that split_url lower-cases only the scheme and authority and leaves ports and paths
 * untouched, that it refuses what is not an http(s) URL, and that is_loopback and is_safe_endpoint
 * accept only https or http to the three loopback names.
 */
#include "auth/url.h"

#include <gtest/gtest.h>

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
      {"https://h:443/", "https://h:443", "/"},  // the default port stays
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
  // Refused: a missing or malformed "://", other schemes, an empty authority, any "@" in the
  // authority, and a leading space.
  for (std::string_view url : {"h", "https:/h", "ftp://h", "https://", "https:///x", "https://?q", "https://u@h",
                               "https://u:p@h/x", "https://h@", " https://h", "httpss://h", "", "://h"}) {
    EXPECT_FALSE(credential::split_url(url)) << url;
  }
}

TEST(IsLoopback, OnlyTheThreeNamesOfThisComputerBehindHttp) {
  struct Case {
    std::string_view origin;
    bool loopback;
  };
  // is_loopback does no case folding, so LOCALHOST only counts after split_url lower-cases it.
  const Case cases[] = {
      {"http://127.0.0.1", true},
      {"http://127.0.0.1:8976", true},
      {"http://localhost", true},
      {"http://localhost:3000", true},
      {"http://[::1]", true},
      {"http://[::1]:8080", true},
      {"http://[::1", true},  // no "]": the host runs to the end
      {"https://localhost", false},
      {"https://127.0.0.1:9", false},
      {"http://localhost.h", false},
      {"http://127.0.0.2", false},
      {"http://[::2]", false},
      {"http://::1", false},
      {"http://h", false},
      {"http://LOCALHOST", false},  // callers lower-case first
      {"http://http://localhost", true},
  };
  for (const auto& c : cases) EXPECT_EQ(credential::is_loopback(c.origin), c.loopback) << c.origin;
}

TEST(IsSafeEndpoint, HttpsOrHttpOnThisComputer) {
  struct Case {
    std::string_view url;
    bool safe;
  };
  // localhost.evil is not loopback because the host must equal a name exactly; a "@" fails
  // split_url even with https.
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

}  // namespace
}  // namespace quenlor
