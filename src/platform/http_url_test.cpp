/*
 * Tests normalize_url against a table of given URLs and the exact text each must become, and
 * against a list of texts it must refuse. Each accepted result is normalised again, and must come
 * back unchanged.
 */
#include "platform/http_url.h"

#include <gtest/gtest.h>

namespace quenlor::platform {
namespace {

// One row: the text given, and the exact text expected after normalising.
struct UrlCase {
  const char* given;
  const char* normal;
};

TEST(NormalizeUrlTest, GivesTheOneTextThatIsSent) {
  // The rows cover scheme case, an empty path, dot segments in plain, %2e and backslash forms,
  // segments that only look like dots, a query left alone, a fragment dropped, and
  // percent-encoding of reserved and non-ASCII bytes.
  const UrlCase cases[] = {
      {"https://h.example/api/v1/clients", "https://h.example/api/v1/clients"},
      {"HTTPS://h.example:8443/api/v1/x?q=1", "https://h.example:8443/api/v1/x?q=1"},
      {"https://h.example", "https://h.example/"},
      {"https://h.example?q", "https://h.example/?q"},
      {"https://h.example/api/v1/a/../b", "https://h.example/api/v1/b"},
      {"https://h.example/api/v1/./a/./b", "https://h.example/api/v1/a/b"},
      {"https://h.example/api/v1/x/..", "https://h.example/api/v1/"},
      {"https://h.example/api/v1/x/.", "https://h.example/api/v1/x/"},
      {"https://h.example/api/v1/../../../../etc", "https://h.example/etc"},
      {"https://h.example/api/v1/%2e%2E/admin", "https://h.example/api/admin"},
      {"https://h.example/api/v1/.%2e/admin", "https://h.example/api/admin"},
      {"https://h.example/api/v1/%2E./admin", "https://h.example/api/admin"},
      {"https://h.example/api/v1/%2e/x", "https://h.example/api/v1/x"},
      {"https://h.example/api/v1\\..\\admin", "https://h.example/api/admin"},
      {"https://h.example/api/v1/.../x", "https://h.example/api/v1/.../x"},
      {"https://h.example/api/v1/..x/y", "https://h.example/api/v1/..x/y"},
      {"https://h.example/api/v1//x", "https://h.example/api/v1//x"},
      {"https://h.example/api/v1/x?next=/../y&a=%2e%2e", "https://h.example/api/v1/x?next=/../y&a=%2e%2e"},
      {"https://h.example/api/v1/x#/../frag", "https://h.example/api/v1/x"},
      {"https://h.example/a b/\"q\"<>`{}?c d\"<>",
       "https://h.example/a%20b/%22q%22%3C%3E%60%7B%7D?c%20d%22%3C%3E"},
      {"https://h.example/caf\xc3\xa9?\x7f", "https://h.example/caf%C3%A9?%7F"},
      {"http://127.0.0.1:8080/x/%41", "http://127.0.0.1:8080/x/%41"},
  };
  for (const UrlCase& c : cases) {
    auto normal = normalize_url(c.given);
    // ASSERT ends the test at the first refusal, printing its error, so *normal below is never
    // read from an error.
    ASSERT_TRUE(normal.has_value()) << c.given << ": " << normal.error();
    EXPECT_EQ(*normal, c.normal) << c.given;
    // The normal form is a fixed point: checking it again changes nothing.
    EXPECT_EQ(normalize_url(*normal).value_or("?"), *normal) << c.given;
  }
}

TEST(NormalizeUrlTest, RefusesWhatIsNoHttpUrl) {
  // Refused: empty text, no scheme, schemes other than http and https, one slash after the scheme,
  // an empty or spaced host, and CR LF in the URL.
  const char* refused[] = {
      "",         "h.example/x", "ftp://h.example/x",   "file:///etc/passwd",      "https:/h.example",
      "https://", "https:///x",  "https://h.ex ample/", "https://h.example\r\n/x",
  };
  // Only the refusal is checked here, not the error's wording.
  for (const char* url : refused) EXPECT_FALSE(normalize_url(url).has_value()) << url;
}

}  // namespace
}  // namespace quenlor::platform
