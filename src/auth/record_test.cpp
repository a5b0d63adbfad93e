/*
 * Checks the stored record end to end: `to_record` must write one exact compact text in a fixed
 * member order, `from_record` must read that text back into an equal credential and also accept
 * members in any order, surrounding whitespace and a ten-value array, and every fault must come
 * out as the single SignedOut error with reason unreadable for the profile given. The helpers
 * build the credentials under test, `minimal_record` is the base text that the fault cases edit,
 * and `unreadable` checks for that exact error. The last tests pin the 65536-byte limit on reads
 * and show `to_storable_record` refusing a record that the limit would reject.
 */
#include <string>

#include <gtest/gtest.h>

#include "auth/credential.h"

namespace quenlor {
namespace {

Credential person(std::string_view token = "tok") {
  return Credential::create(CredentialKind::person, *Issuer::parse("https://h"), "https://h/api/v1",
                            SecretText(token))
      .value();
}

// Sets every optional member and gives each secret a byte that is written in its own way: a quote
// and a backslash in the access token, two UTF-8 bytes in the refresh token, and 0x01, newline and
// 0x7F in the client id.
Credential full() {
  Credential c = Credential::create(CredentialKind::agent, *Issuer::parse("http://127.0.0.1:9"),
                                    "http://127.0.0.1:9/api/mcp", SecretText("a\"\\b"))
                     .value();
  c = std::move(c).with_refresh(SecretText("r\xC3\xA9"), "c\x01\n\x7F", "http://127.0.0.1:9/token");
  c.set_scope({"read", "write"});
  // 2^64−1 has 20 digits, exactly the room `to_record` gives `to_chars` for the expiry.
  c.set_expires_at(18446744073709551615u);
  return c;
}

// Written in the order that `to_record` uses, with no spaces, so it doubles as the expected output
// for `person` with scope {"a","b"}.
constexpr std::string_view minimal_record =
    R"({"version":1,"kind":"person","issuer":"https://h","resource":"https://h/api/v1",)"
    R"("clientId":null,"scope":"a b","expiresAt":null,"tokenEndpoint":null,)"
    R"("accessToken":"tok","refreshToken":null})";

// True only for a failed read whose error is exactly SignedOut{"default", unreadable}; a success
// or any other error gives false.
bool unreadable(std::string_view text) {
  const auto read = Credential::from_record(text, "default");
  if (read) return false;
  return read.error() == AuthError(AuthError::SignedOut{"default", SignedOutReason::unreadable});
}

TEST(RecordWrite, ExactCompactTextInTableOrder) {
  Credential c = person();
  c.set_scope({"a", "b"});
  EXPECT_EQ(c.to_record().expose(), minimal_record);

  EXPECT_EQ(full().to_record().expose(),
            R"({"version":1,"kind":"agent","issuer":"http://127.0.0.1:9",)"
            R"("resource":"http://127.0.0.1:9/api/mcp","clientId":"c\u0001\n)"
            "\x7F"
            R"(","scope":"read write",)"
            R"("expiresAt":18446744073709551615,"tokenEndpoint":"http://127.0.0.1:9/token",)"
            R"("accessToken":"a\"\\b","refreshToken":"r)"
            "\xC3\xA9"
            R"("})");
}

TEST(RecordRoundTrip, ReadsBackAnEqualCredential) {
  // A 32768-byte token keeps its record under the 65536-byte read limit.
  Credential longest = person(std::string(32768, 'x'));
  Credential kinds[] = {
      person(), longest.clone(), full(),
      Credential::create(CredentialKind::service, *Issuer::parse("https://h"), "https://h", SecretText("s"))
          .value()};
  for (const Credential& c : kinds) {
    const auto back = Credential::from_record(c.to_record().expose(), "default");
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, c);
  }
}

TEST(RecordRead, OptionalMembersMayBeLeftOutAndStoredFormsAreNormalised) {
  // Members are out of order, the optional ones are left out, whitespace surrounds the object, and
  // kind uses the object form {"person":null}; the issuer comes back lowercased without its slash,
  // while the resource only loses its trailing slash.
  const auto read = Credential::from_record(
      " \r\n\t{\"scope\":\"\",\"accessToken\":\"t\",\"resource\":\"https://H/api/v1/\","
      "\"issuer\":\"HTTPS://H/\",\"kind\":{\"person\":null},\"version\":1}\n ",
      "default");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->issuer().text(), "https://h");
  EXPECT_EQ(read->resource(), "https://H/api/v1");
  EXPECT_FALSE(read->client_id());
  EXPECT_FALSE(read->expires_at());
  EXPECT_FALSE(read->token_endpoint());
  EXPECT_FALSE(read->refresh_token());
  EXPECT_TRUE(read->scope().empty());
}

// The quoted "version_" is 10 characters and is replaced by 1. The scope " a  b " splits into
// {"a","b"}.
TEST(RecordRead, ArrayFormOfExactlyTenValues) {
  const std::string ten = R"(["version_", "person", "https://h", "https://h/api/v1", "c", " a  b ", 5,)"
                          R"( "https://h/t", "tok", "ref"])";
  std::string array = ten;
  array.replace(array.find("\"version_\""), 10, "1");
  const auto read = Credential::from_record(array, "default");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->client_id(), "c");
  EXPECT_EQ(read->scope(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(read->expires_at(), 5u);
  EXPECT_EQ(read->token_endpoint(), "https://h/t");
  EXPECT_EQ(read->refresh_token()->expose(), "ref");

  // The layout asks for an exact array length, so nine values or eleven values are both refused.
  EXPECT_TRUE(unreadable(R"([1,"person","https://h","https://h/api/v1",null,"",null,null,"tok"])"));
  EXPECT_TRUE(unreadable(R"([1,"person","https://h","https://h/api/v1",null,"",null,null,"tok",null,null])"));
}

// The cases cover a version that is wrong, not an integer, or too large for a byte (257); an extra
// or repeated member; missing required members; an unknown or wrongly cased kind; an expiry that
// is negative, fractional or 2^64; wrongly typed members; a changed issuer or resource; and a bad
// access token. The last three add trailing text, a form feed, or a second object.
TEST(RecordRead, EveryFaultIsTheOneUnreadableError) {
  // Each case changes one member of the minimal record.
  struct Case {
    std::string_view from, to;
  };
  const Case cases[] = {
      {R"("version":1)", R"("version":2)"},
      {R"("version":1)", R"("version":1.0)"},
      {R"("version":1)", R"("version":"1")"},
      {R"("version":1)", R"("version":257)"},
      {R"("version":1,)", R"("version":1,"extra":0,)"},
      {R"("version":1,)", R"("version":1,"version":1,)"},
      {R"("scope":"a b",)", ""},
      {R"("issuer":"https://h",)", ""},
      {R"("kind":"person")", R"("kind":"Person")"},
      {R"("kind":"person")", R"("kind":"robot")"},
      {R"("kind":"person")", R"("kind":{"person":1})"},
      {R"("expiresAt":null)", R"("expiresAt":-1)"},
      {R"("expiresAt":null)", R"("expiresAt":1.5)"},
      {R"("expiresAt":null)", R"("expiresAt":18446744073709551616)"},
      {R"("clientId":null)", R"("clientId":5)"},
      {R"("refreshToken":null)", R"("refreshToken":7)"},
      {R"("issuer":"https://h")", R"("issuer":"http://h")"},
      {R"("resource":"https://h/api/v1")", R"("resource":"https://h2/api/v1")"},
      {R"("accessToken":"tok")", R"("accessToken":"")"},
      {R"("accessToken":"tok")", R"("accessToken":"t k")"},
      {R"("accessToken":"tok")", R"("accessToken":"t\u0000k")"},
      {R"(null})", R"(null}x)"},
      {R"(null})", R"(null})"
                   "\f"},
      {R"(null})", R"(null}{})"},
  };
  std::string original(minimal_record);
  // The unedited record must read, so each failure comes from its single edit.
  ASSERT_FALSE(unreadable(original));
  for (const auto& c : cases) {
    std::string text = original;
    // `rfind` makes the edits of "null}" land on the record's end, where that text is the last
    // occurrence.
    const std::size_t at = text.rfind(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    EXPECT_TRUE(unreadable(text)) << text;
  }
  // Empty text, an empty array and a bare string are refused as well.
  EXPECT_TRUE(unreadable(""));
  EXPECT_TRUE(unreadable("[]"));
  EXPECT_TRUE(unreadable("\"record\""));
}

// Spaces after the object pad it to exactly 65536 bytes, which is still read; one more byte
// exceeds `longest_record` and is refused before parsing.
TEST(RecordRead, AtMost65536Bytes) {
  std::string text(minimal_record);
  text.append(65536 - text.size(), ' ');
  ASSERT_EQ(text.size(), 65536u);
  EXPECT_TRUE(Credential::from_record(text, "default"));
  text.push_back(' ');
  EXPECT_TRUE(unreadable(text));
}

// `to_storable_record` returns the same text as `to_record`, but only if that text reads back.
TEST(RecordStore, ARecordThatCouldNotBeReadBackIsRefused) {
  const auto storable = full().to_storable_record();
  ASSERT_TRUE(storable);
  EXPECT_EQ(storable->expose(), full().to_record().expose());

  // A refresh token so long that the record passes the longest record that is read.
  const auto with_refresh_of = [](std::size_t n) {
    return person().with_refresh(SecretText(std::string(n, 'r')), "c", "https://h/t");
  };
  // The record size with an empty refresh token; each unescaped 'r' adds one byte, so 65536 − base
  // of them give exactly 65536.
  const std::size_t base = with_refresh_of(0).to_record().size();
  const Credential longest = with_refresh_of(65536 - base);
  ASSERT_EQ(longest.to_record().size(), 65536u);
  EXPECT_TRUE(longest.to_storable_record());
  // One byte over the limit fails the read-back, which is reported as the Unexpected error.
  const auto too_long = with_refresh_of(65536 - base + 1).to_storable_record();
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(), AuthError(AuthError::Unexpected{"not an OAuth token response"}));
}

// The message quotes the profile passed to `from_record`.
TEST(RecordRead, TheErrorNamesTheProfileGiven) {
  const auto read = Credential::from_record("{}", "work");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), "The saved sign-in can't be read. Run `quenlor auth login --profile work`.");
}

}  // namespace
}  // namespace quenlor
