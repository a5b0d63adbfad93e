/*
 * Tests the header name and value checks, case-insensitive header lookup, which methods are
 * repeatable, and the mapping of libcurl codes to failure classes. Each test walks a table of
 * inputs with their expected results.
 */
#include "platform/http_message.h"

#include <gtest/gtest.h>

#include "platform/http_failure.h"

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

namespace quenlor::platform {
namespace {

using namespace std::string_literals;

TEST(HttpHeaderTest, NamesAreTokens) {
  for (const char* good : {"accept", "Idempotency-Key", "x-a.b_c~d", "!#$%&'*+-.^_`|~09azAZ"}) {
    EXPECT_TRUE(is_header_name(good)) << good;
  }
  // The s suffix keeps the embedded NUL in "a\0b". As a const char* it would stop at the NUL and
  // test only "a".
  for (std::string bad : {""s, "a b"s, "a:b"s, "a\r\nb"s, "\"a\""s, "a\0b"s, "caf\xc3\xa9"s, "(a)"s}) {
    EXPECT_FALSE(is_header_name(bad)) << bad;
  }
}

TEST(HttpHeaderTest, ValuesHoldNoControlCharacter) {
  // The empty value passes, since none_of over no characters is true, whereas an empty header name
  // fails.
  for (std::string good : {""s, "Bearer abc.def"s, "a\tb"s, " padded "s, "caf\xc3\xa9"s, "\x80\xff"s}) {
    EXPECT_TRUE(is_header_value(good)) << good;
  }
  for (std::string bad : {"a\r\nInjected: 1"s, "a\nb"s, "a\rb"s, "a\0b"s, "\x01"s, "\x1f"s, "a\x7f"s}) {
    EXPECT_FALSE(is_header_value(bad)) << bad;
  }
}

TEST(HttpResponseTest, HeaderLookupIgnoresCaseAndTakesTheFirst) {
  HttpResponse response;
  // Two spellings of one name check that lookup returns the first in order, r1.
  response.headers = {{"Content-Type", "application/json"}, {"X-Request-Id", "r1"}, {"x-request-id", "r2"}};
  EXPECT_EQ(response.content_type(), "application/json");
  EXPECT_EQ(response.header("X-REQUEST-ID"), "r1");
  EXPECT_FALSE(response.header("retry-after").has_value());
  // A default response has no headers, so content_type falls back to an empty view.
  EXPECT_EQ(HttpResponse().content_type(), "");
}

TEST(HttpRequestTest, OnlyGetAndHeadMayUsePooledConnections) {
  EXPECT_TRUE(HttpRequest("GET", "http://h/").repeatable);
  EXPECT_TRUE(HttpRequest("HEAD", "http://h/").repeatable);
  // "get" in lower case checks that the method match is case-sensitive.
  for (const char* method : {"POST", "PUT", "PATCH", "DELETE", "OPTIONS", "get"}) {
    EXPECT_FALSE(HttpRequest(method, "http://h/").repeatable) << method;
  }
}

struct CurlCase {
  CURLcode code;
  bool connected;
  bool head_received;
  HttpFailure expected;
};

TEST(HttpFailureTest, CurlCodesFallIntoTheirClasses) {
  // CURLE_OPERATION_TIMEDOUT appears with three flag pairs to cover each branch. Not connected
  // gives connect, connected gives timeout, and a received head gives body. CURLE_RECV_ERROR
  // likewise gives request before the head and body after it.
  const CurlCase cases[] = {
      {CURLE_COULDNT_RESOLVE_HOST, false, false, HttpFailure::connect},
      {CURLE_COULDNT_RESOLVE_PROXY, false, false, HttpFailure::connect},
      {CURLE_COULDNT_CONNECT, false, false, HttpFailure::connect},
      {CURLE_SSL_CONNECT_ERROR, false, false, HttpFailure::connect},
      {CURLE_PEER_FAILED_VERIFICATION, false, false, HttpFailure::connect},
      {CURLE_OPERATION_TIMEDOUT, false, false, HttpFailure::connect},
      {CURLE_OPERATION_TIMEDOUT, true, false, HttpFailure::timeout},
      {CURLE_OPERATION_TIMEDOUT, true, true, HttpFailure::body},
      {CURLE_GOT_NOTHING, true, false, HttpFailure::request},
      {CURLE_SEND_ERROR, true, false, HttpFailure::request},
      {CURLE_RECV_ERROR, true, false, HttpFailure::request},
      {CURLE_HTTP2, true, false, HttpFailure::request},
      {CURLE_HTTP2_STREAM, true, false, HttpFailure::request},
      {CURLE_PARTIAL_FILE, true, true, HttpFailure::body},
      {CURLE_RECV_ERROR, true, true, HttpFailure::body},
      {CURLE_URL_MALFORMAT, false, false, HttpFailure::build},
      {CURLE_UNSUPPORTED_PROTOCOL, false, false, HttpFailure::build},
  };
  for (const CurlCase& c : cases) {
    EXPECT_EQ(classify_curl_failure(c.code, c.connected, c.head_received), c.expected)
        << "code " << c.code << " connected " << c.connected << " head " << c.head_received;
  }
}

}  // namespace
}  // namespace quenlor::platform
