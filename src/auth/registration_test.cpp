/*
 * Pins `registration_body` to one exact compact object, escaping included, and checks what
 * `registered_client` accepts: a 2xx status with a JSON object whose "client_id" is a string of 1
 * to 2000 bytes. Every other case must give the one Unexpected text that `failure` rebuilds for
 * the same status.
 */
#include "auth/registration.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace quenlor::login {
namespace {

TEST(RegistrationBody, IsTheExactCompactObject) {
  // Non-ASCII bytes in the name pass through unescaped.
  EXPECT_EQ(registration_body("quenlor on Ann’s Mac"),
            R"({"client_name":"quenlor on Ann’s Mac","redirect_uris":["http://127.0.0.1/oauth/callback"],)"
            R"("token_endpoint_auth_method":"none","grant_types":["authorization_code","refresh_token"],)"
            R"("response_types":["code"]})");
  // A quote, a newline and a backslash in the name are escaped.
  EXPECT_TRUE(registration_body("a\"b\nc\\").starts_with(R"({"client_name":"a\"b\nc\\","redirect_uris")"));
}

// Mirrors the message that `registered_client` formats, so any failure can be compared in full.
std::string failure(std::uint16_t status) {
  return fmt::format(
      "registering this computer failed (HTTP {}); the firm may not allow custom AI apps "
      "(Settings › Agent access)",
      status);
}

// The limit counts bytes: 1000 two-byte é make 2000 bytes and are accepted, while 1001 make 2002
// and are refused. Spaces are kept, extra members are ignored, and arrays, empty bodies, trailing
// text and non-2xx statuses such as 302 all fail.
TEST(RegisteredClient, TakesAUsableClientIdOfASuccess) {
  const std::string id36 = "0b9f4c1e-6d2a-4f7b-9a0c-3e5d8f1a2b4c";
  const std::string bytes2000(2000, 'x');
  std::string two_byte_1000;
  for (int i = 0; i < 1000; ++i) two_byte_1000 += "\xC3\xA9";
  struct Case {
    std::uint16_t status;
    std::string body;
    // Absent means the case must fail with the status-naming error.
    std::optional<std::string> id;  // else the failure naming the status
  };
  const Case cases[] = {
      {201, R"({"client_id":")" + id36 + R"(","client_secret":"s","client_id_issued_at":1})", id36},
      {200, R"({"client_id":" spaced "})", " spaced "},
      {200, R"({"client_id":")" + bytes2000 + R"("})", bytes2000},
      {200, R"({"client_id":")" + two_byte_1000 + R"("})", two_byte_1000},
      {200, R"({"client_id":")" + bytes2000 + R"(x"})", std::nullopt},
      {200, R"({"client_id":")" + two_byte_1000 + "\xC3\xA9" + R"("})", std::nullopt},
      {200, R"({"client_id":""})", std::nullopt},
      {200, R"({"client_id":5})", std::nullopt},
      {200, R"({"client_id":null})", std::nullopt},
      {200, R"({"client":"x"})", std::nullopt},
      {200, R"(["x"])", std::nullopt},
      {200, R"({"client_id":"x"} x)", std::nullopt},
      {200, "", std::nullopt},
      {400, R"({"client_id":"x"})", std::nullopt},
      {302, R"({"client_id":"x"})", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto id = registered_client(c.status, c.body);
    if (c.id) {
      // Only the first 80 bytes are printed, which keeps messages short for the 2000-byte bodies.
      ASSERT_TRUE(id) << c.status << " " << c.body.substr(0, 80);
      EXPECT_EQ(*id, *c.id);
    } else {
      ASSERT_FALSE(id) << c.status << " " << c.body.substr(0, 80);
      EXPECT_EQ(id.error(), AuthError(AuthError::Unexpected{failure(c.status)}));
    }
  }
}

}  // namespace
}  // namespace quenlor::login
