/*
 * Checks format_label and format_valid against fixed expectations, the second as a table of
 * format, value and verdict. Format names match only in exact lowercase, so "UUID" and "Email"
 * fall through to the pass-through label and the accept-everything check.
 */
#include "ops/formats.h"

#include <gtest/gtest.h>

namespace quenlor::ops {
namespace {

TEST(Formats, Labels) {
  EXPECT_EQ(format_label("uuid"), "id (UUID)");
  EXPECT_EQ(format_label("date"), "date (YYYY-MM-DD)");
  EXPECT_EQ(format_label("date-time"), "date and time (RFC 3339, e.g. 2026-11-21T17:00:00Z)");
  EXPECT_EQ(format_label("email"), "email address");
  EXPECT_EQ(format_label("uri"), "uri");
  EXPECT_EQ(format_label("UUID"), "UUID");
}

TEST(Formats, Validity) {
  struct Case {
    const char* format;
    const char* value;
    bool valid;
  };
  const Case cases[] = {
      {"uuid", "123e4567-e89b-12d3-a456-426614174000", true},
      {"uuid", "123E4567-E89B-12D3-A456-426614174ABC", true},
      {"uuid", "123e4567e89b12d3a456426614174000", false},
      {"uuid", "{123e4567-e89b-12d3-a456-426614174000}", false},
      {"uuid", "urn:uuid:123e4567-e89b-12d3-a456-426614174000", false},
      {"uuid", "123e4567-e89b-12d3-a456-42661417400g", false},
      {"uuid", "123e4567-e89b-12d3-a456-4266141740000", false},
      {"uuid", "123e4567-e89b-12d3-a456-426614174000-", false},
      {"uuid", "-123e4567-e89b-12d3-a456-426614174000", false},
      {"uuid", "123e4567--e89b-12d3-a456-42661417400", false},
      {"uuid", "123e4567-e89b-12d3-a45-6426614174000", false},
      {"uuid", "", false},
      {"date", "2026-11-21", true},
      {"date", "2026-13-45", true},
      {"date", "0000-00-00", true},
      {"date", "2026-1-21", false},
      {"date", "2026-11-2a", false},
      {"date", "2026-11-21-", false},
      {"date", "20261121", false},
      {"date", "２026-11-21", false},
      {"date-time", "2026-11-21T17:00:00Z", true},
      {"date-time", "2026-11-21Tanything", false},  // 19 bytes
      {"date-time", "2026-11-21Tany thing", true},
      {"date-time", "2026-11-21T17:00:00", false},
      {"date-time", "2026-11-21t17:00:00Z", false},
      {"date-time", "2026-11-21 17:00:00Z", false},
      {"date-time", "2026-1-21T17:00:00ZZ", false},
      {"email", "a@b.c", true},
      {"email", "a@.", true},
      {"email", "a@b.c@d", true},
      {"email", "@b.c", false},
      {"email", "a@bc", false},
      {"email", "a.b@c", false},
      {"email", "abc", false},
      {"uri", "not a uri", true},
      {"Email", "nothing", true},
      {"", "", true},
  };
  // Streams format and value so a failing case names itself.
  for (const auto& c : cases) {
    EXPECT_EQ(format_valid(c.format, c.value), c.valid) << c.format << " " << c.value;
  }
}

}  // namespace
}  // namespace quenlor::ops
