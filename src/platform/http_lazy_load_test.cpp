// Its own test program: it looks at which libraries this process has mapped, so nothing else may
// have built an HTTP client in it first.

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/http_client.h"

namespace quenlor::platform {
namespace {

bool mapped(std::string_view library) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find(library) != std::string::npos;
}

TEST(HttpLazyLoadTest, LibcurlLoadsWithTheFirstClientOnly) {
  auto runtime = Runtime::create().value();
  HttpRequest request("GET", "http://127.0.0.1/");
  EXPECT_FALSE(mapped("libcurl.so"));
  EXPECT_FALSE(mapped("libcrypto.so"));
  EXPECT_FALSE(mapped("libssl.so"));

  auto client = HttpClient::create(*runtime);
  ASSERT_TRUE(client.has_value()) << client.error();
  EXPECT_TRUE(mapped("libcurl.so"));
  EXPECT_TRUE(mapped("libcrypto.so"));
}

}  // namespace
}  // namespace quenlor::platform
