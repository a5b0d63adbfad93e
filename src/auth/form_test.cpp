/*
 * Checks encoding, pair building, decoding and query splitting against tables of cases.
 * form_encode cases start from the prefix "x", so each one also proves that the call appends
 * rather than replaces.
 */
#include "auth/form.h"

#include <gtest/gtest.h>

namespace quenlor::login {
namespace {

TEST(FormEncode, EncodesByTheFormTable) {
  struct Case {
    std::string_view value;
    std::string_view encoded;
  };
  const Case cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b", "a+b"},
      {"*", "%2A"},
      {"/", "%2F"},
      {"http://127.0.0.1:8976/oauth/callback", "http%3A%2F%2F127.0.0.1%3A8976%2Foauth%2Fcallback"},
      {"+&=?#%", "%2B%26%3D%3F%23%25"},
      {"\xC3\xA9", "%C3%A9"},  // é: one triple per UTF-8 byte
      {std::string_view("\0\x7F\xFF", 3), "%00%7F%FF"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // Starts from the text "x"; if the encoder cleared `out`, the prefix would be lost.
    std::string out = "x";
    form_encode(c.value, out);
    EXPECT_EQ(out, "x" + std::string(c.encoded)) << c.value;
  }
}

TEST(FormPair, SeparatesPairsAndNeverEncodesKeys) {
  std::string form;
  pair(form, "grant_type", "authorization_code");
  // Keys go out as given, so "a b" keeps its space while the value becomes "c+d".
  pair(form, "a b", "c d");
  EXPECT_EQ(form, "grant_type=authorization_code&a b=c+d");

  // An address that ends in "?" takes no "&", while one that already has a query does.
  std::string address = "https://h/authorize?";
  pair(address, "k", "v");
  EXPECT_EQ(address, "https://h/authorize?k=v");

  std::string with_query = "https://h/authorize?tenant=t";
  pair(with_query, "k", "");
  EXPECT_EQ(with_query, "https://h/authorize?tenant=t&k=");
}

TEST(PercentDecode, DecodesComponents) {
  struct Case {
    std::string_view encoded;
    std::string_view decoded;
  };
  const Case cases[] = {
      {"%41", "A"},
      {"a+b", "a b"},
      {"%2B", "+"},
      {"%2b%2F", "+/"},
      {"%4", "%4"},  // too short at the end
      {"%", "%"},
      {"%zz", "%zz"},  // not hexadecimal
      {"%%41", "%A"},  // a lone "%" is kept and decoding goes on
      {"%C3%A9", "\xC3\xA9"},
      {"%FF", "\xEF\xBF\xBD"},                                // not UTF-8
      {"a%C3", "a\xEF\xBF\xBD"},                              // cut sequence
      {"%E2%82x", "\xEF\xBF\xBD\xEF\xBF\xBDx"},               // one U+FFFD a byte
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is ill-formed
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
  };
  // In "%%41" the first "%" fails the hexadecimal check on "%4" and is kept, then "%41" decodes to
  // "A". A byte that does not form UTF-8 gives one U+FFFD each.
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.encoded), c.decoded) << c.encoded;
}

TEST(QueryParams, SplitsTheQueryOfAnAddressOrAPastedQuery) {
  using Pairs = std::vector<QueryPair>;
  struct Case {
    std::string_view text;
    Pairs pairs;
  };
  const Case cases[] = {
      {"a=1&&b", {{"a", "1"}, {"", ""}, {"b", ""}}},
      {"http://127.0.0.1:8976/oauth/callback?code=c%2B1&state=s#code=x", {{"code", "c+1"}, {"state", "s"}}},
      {"/cb?a=b=c&x=y?z", {{"a", "b=c"}, {"x", "y?z"}}},
      {"https://h/cb", {{"https://h/cb", ""}}},  // no "?": the whole text is the query
      {"https://h/cb?", {{"", ""}}},
      {"", {{"", ""}}},
      {"a=1&", {{"a", "1"}, {"", ""}}},
      {"k%3D=v+w", {{"k=", "v w"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(query_params(c.text), c.pairs) << c.text;
}

TEST(QueryParams, CodeParamTakesTheFirstCode) {
  // The first "code" wins over later ones, and an empty value is still found.
  EXPECT_EQ(code_param(query_params("?state=s&code=a&code=b")), "a");
  EXPECT_EQ(code_param(query_params("?code=")), "");
  // Keys match exactly: neither a longer key nor one with a different case counts.
  EXPECT_EQ(code_param(query_params("?codes=a&Code=b")), std::nullopt);
}

}  // namespace
}  // namespace quenlor::login
