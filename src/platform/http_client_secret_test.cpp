// The HTTP client and the secrets it carries: nothing it frees on the way still holds a token.
// (This program replaces operator new and delete to look at every block it frees.)

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/wipe.h"
#include "fake_service.h"
#include "freed_memory.h"
#include "platform/http_client.h"

namespace quenlor::platform {
namespace {

using test::FakeService;
using test::FreedMemoryWatch;
using test::Reply;

constexpr std::string_view marker = "SeCrEt-4d1f9b2e-ToKeN";

std::string secret_of_size(std::size_t padding) { return test::secret_text(marker, "", padding); }

TEST(FreedMemoryWatch, SeesABlockFreedWithTheSecretStillInIt) {
  FreedMemoryWatch watch(marker);
  { std::string kept = secret_of_size(100); }
  EXPECT_EQ(watch.hits(), 1u);
  {
    std::string wiped = secret_of_size(100);
    base::wipe(wiped.data(), wiped.size());
  }
  EXPECT_EQ(watch.hits(), 1u);
}

class HttpClientSecrets : public ::testing::Test {
protected:
  HttpClientSecrets() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(name);
  }

  std::unique_ptr<Runtime> runtime = std::move(Runtime::create().value());
  FakeService service;
  HttpClient client = HttpClient::create(*runtime).value();
};

// A token answer much larger than one read: the body grows many times on its way in, and no
// outgrown buffer is freed with the token in it.
TEST_F(HttpClientSecrets, AnAnswerMarkedSecretIsWipedAsItGrows) {
  std::string body = R"({"access_token":")";
  body.reserve(300'100);
  body.append(marker).append(300'000, 'a').append(R"("})");
  service.script("POST", "/token", Reply::json(200, std::move(body)));

  FreedMemoryWatch watch(marker);
  {
    HttpRequest request("POST", service.url("/token"));
    request.secret_answer = true;
    auto answer = runtime->run(client.send(std::move(request)));
    ASSERT_TRUE(answer.has_value()) << answer.error().text;
    EXPECT_NE(answer->body.find(marker), std::string::npos);
    base::wipe(answer->body.data(), answer->body.size());  // the caller's part
  }
  EXPECT_EQ(watch.hits(), 0u);
}

// The values of sensitive headers and the body are wiped wherever the client copies them.
TEST_F(HttpClientSecrets, SensitiveHeadersAndTheBodyLeaveNoCopy) {
  service.script("POST", "/write", Reply::json(200, "{}"));
  std::string bearer = "Bearer " + secret_of_size(40);
  std::string form = "refresh_token=" + secret_of_size(40);

  FreedMemoryWatch watch(marker);
  {
    HttpRequest request("POST", service.url("/write"));
    request.header("content-type", "application/x-www-form-urlencoded");
    request.sensitive_header("authorization", std::move(bearer));
    request.body = std::move(form);
    auto answer = runtime->run(client.send(std::move(request)));
    ASSERT_TRUE(answer.has_value()) << answer.error().text;
  }
  EXPECT_EQ(watch.hits(), 0u);
  EXPECT_EQ(service.requests().back().header("authorization"), "Bearer " + secret_of_size(40));
}

}  // namespace
}  // namespace quenlor::platform
