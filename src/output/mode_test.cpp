/*
 * Checks that every Format round-trips through its word and that near misses in case, spacing or
 * spelling parse to none. Also checks that truthy accepts only 1, true and yes in any case, and
 * rejects padded, other or absent values.
 */
#include "output/mode.h"

#include <gtest/gtest.h>

namespace quenlor::mode {
namespace {

TEST(Format, ParsesOnlyTheExactWords) {
  for (Format format : {Format::table, Format::json, Format::ndjson, Format::csv, Format::id}) {
    EXPECT_EQ(parse_format(format_word(format)), format);
  }
  EXPECT_EQ(format_word(Format::ndjson), "ndjson");
  for (const char* word : {"Json", "JSON", "json ", " csv", "", "tsv", "ids"}) {
    EXPECT_EQ(parse_format(word), std::nullopt) << word;
  }
}

TEST(Truthy, AcceptsOneTrueAndYesInAnyCase) {
  for (const char* yes : {"1", "true", "TRUE", "True", "yes", "Yes", "YES"}) {
    EXPECT_TRUE(truthy(std::string_view(yes))) << yes;
  }
  for (const char* no : {"", "0", "2", " 1", "1 ", "on", "y", "false", "no", "truee", "yes!"}) {
    EXPECT_FALSE(truthy(std::string_view(no))) << no;
  }
  EXPECT_FALSE(truthy(std::nullopt));
}

}  // namespace
}  // namespace quenlor::mode
