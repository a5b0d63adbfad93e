/*
 * Tests the --revision reader and the standard-input read wrapper together: accepted numbers come
 * back as values, each refused text gets the same usage failure, and the IoError's text ends up
 * inside the stdin message.
 */
#include <string_view>

#include <gtest/gtest.h>

#include "cli/input_reads.h"

namespace quenlor::cli {
namespace {

TEST(InputReads, RevisionAndStandardInput) {
  EXPECT_EQ(revision_failure("+7"), 7u);
  EXPECT_EQ(revision_failure("4294967295"), 4294967295u);
  // Each text is refused for its own reason: a minus sign, nothing, a fraction, one past the
  // 32-bit top, a lone sign, an overflow, a leading blank.
  for (std::string_view bad : {"-1", "", "1.5", "4294967296", "+", "99999999999", " 1"}) {
    auto refused = revision_failure(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().message, "--revision is a whole number.");
    EXPECT_EQ(refused.error().kind, ExitKind::usage);
  }
  EXPECT_EQ(stdin_read_failure(std::string("ok")), "ok");
  EXPECT_EQ(stdin_read_failure(std::unexpected(platform::IoError::not_utf8())).error().message,
            "Couldn't read stdin: stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace quenlor::cli
