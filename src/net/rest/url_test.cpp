/*
 * Checks request_url and append_form_encoded against a fixed resource. The checks cover the exact
 * encoded text, how pairs join a query the path already has, the dot-segment and fragment handling
 * of the normal form, and the failure for text that is no URL.
 */
#include "net/rest/rest.h"

#include <gtest/gtest.h>

namespace quenlor::net::rest {
namespace {

constexpr std::string_view resource = "https://q.example/api/v1";

// Reports the path when building fails and returns an empty string, so the following comparison
// fails instead of throwing.
std::string url(std::string_view path, const std::vector<NameValue>& query = {}) {
  auto made = request_url(resource, path, query);
  EXPECT_TRUE(made.has_value()) << path;
  return made.value_or("");
}

TEST(FormEncoding, FollowsTheUrlStandardSerializer) {
  std::string out;
  // Each reserved sign maps to its own escape, a space to "+", and the two bytes above 0x7F are
  // each percent-encoded on their own.
  append_form_encoded(out, "a b~*-._!'()+/&=?#%\xC3\xA9");
  EXPECT_EQ(out, "a+b%7E*-._%21%27%28%29%2B%2F%26%3D%3F%23%25%C3%A9");
}

TEST(RequestUrl, AlwaysWritesTheQuerySeparator) {
  EXPECT_EQ(url("/clients"), "https://q.example/api/v1/clients?");
  EXPECT_EQ(url("/clients", {{"limit", "10"}}), "https://q.example/api/v1/clients?limit=10");
  // Repeated names are kept in order, and a space in either a name or a value becomes "+".
  EXPECT_EQ(url("/clients", {{"tag", "a"}, {"tag", "b c"}, {"q name", "~x"}}),
            "https://q.example/api/v1/clients?tag=a&tag=b+c&q+name=%7Ex");
}

TEST(RequestUrl, PairsFollowTheQueryOfThePath) {
  EXPECT_EQ(url("/clients?a=1", {{"b", "x y"}}), "https://q.example/api/v1/clients?a=1&b=x+y");
  EXPECT_EQ(url("/clients?a=1"), "https://q.example/api/v1/clients?a=1");
  // A path ending in "?" adds no "&" before the first pair.
  EXPECT_EQ(url("/clients?", {{"b", "2"}}), "https://q.example/api/v1/clients?b=2");
}

TEST(RequestUrl, IsInTheFormThatIsCheckedAndSent) {
  // Dot segments are resolved here, so the text checked against the sign-in is the text sent.
  EXPECT_EQ(url("/clients/../../admin"), "https://q.example/api/admin?");
  // Percent-encoded dots count as a dot segment in the normal form.
  EXPECT_EQ(url("/clients/%2e%2e/x"), "https://q.example/api/v1/x?");
  // Path characters are escaped by the normalizer, which writes a space as %20, unlike the "+" of
  // query pairs.
  EXPECT_EQ(url("/a b\"<>"), "https://q.example/api/v1/a%20b%22%3C%3E?");
  // The fragment is dropped before the pairs are appended.
  EXPECT_EQ(url("/clients#part", {{"b", "1"}}), "https://q.example/api/v1/clients?b=1");
}

TEST(RequestUrl, TextThatIsNoUrlIsRefusedNamingThePath) {
  // The failure names the path even though the resource is the part that is not a URL; it is a
  // usage failure and not retryable.
  const auto made = request_url("not a url", "/clients", {});
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().code, "INVALID_INPUT");
  EXPECT_EQ(made.error().message, "/clients does not make a valid URL.");
  EXPECT_EQ(made.error().kind, ExitKind::usage);
  EXPECT_FALSE(made.error().retryable);
}

}  // namespace
}  // namespace quenlor::net::rest
