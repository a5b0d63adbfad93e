// Secrets read from standard input, a token read whole or a pasted code read as a line: nothing
// the reader frees on the way, or when it goes away, still holds them.
// (This program replaces operator new and delete to look at every block it frees.)

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/wipe.h"
#include "cli/standard_input.h"
#include "freed_memory.h"
#include "platform/runtime.h"
#include "standard_streams.h"

namespace quenlor::cli {
namespace {

using test::TextInput;

constexpr std::string_view marker = "SeCrEt-7c20e5aa-ToKeN";

// A token far larger than one read, so that what holds it grows many times; before it, nothing,
// or a line that a prompt took, which leaves the start of the token in the shared buffer.
TEST(ReadAllSecret, LeavesNoCopyOfTheTokenInFreedMemory) {
  auto runtime = platform::Runtime::create().value();
  const std::string token = test::secret_text(marker, "", 30'000);
  for (const std::string_view ahead : {"", "y\n"}) {
    std::string input_text;
    input_text.reserve(ahead.size() + token.size());
    input_text.append(ahead).append(token);
    TextInput input(input_text);
    if (!ahead.empty()) {
      ASSERT_EQ(runtime->run(input.reader().read_line(*runtime)).value(), ahead);
    }

    test::FreedMemoryWatch watch(marker);
    {
      auto read = input.reader().read_all_secret();
      ASSERT_TRUE(read.has_value());
      EXPECT_TRUE(read->expose() == token);
    }
    EXPECT_EQ(watch.hits(), 0u) << "with \"" << ahead << "\" read ahead";
  }
}

TEST(ReadAllSecret, TextThatIsNotUtf8IsAnErrorAndLeavesNoCopy) {
  std::string input_text = test::secret_text(marker, "", 10'000);
  input_text.push_back('\xff');
  TextInput input(input_text);
  test::FreedMemoryWatch watch(marker);
  {
    auto read = input.reader().read_all_secret();
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().text(), "stream did not contain valid UTF-8");
  }
  EXPECT_EQ(watch.hits(), 0u);
}

// Lines read one by one, one of them holding a code: once the one who asked for a line has wiped
// it, no block that the reader frees holds the code, while it reads on or when it goes away. The
// reader hands a line out of a buffer that it keeps, and that grows when a line is longer than
// one read.
TEST(ReadLine, LeavesNoCopyOfATakenLineInFreedMemory) {
  struct Case {
    std::string_view what;
    std::string input;
    std::string lines;         // the lines read, one after the other
    std::size_t not_utf8 = 0;  // lines refused as not UTF-8
  };
  // Pasted with a space before it, so that the code does not start the line: a copy left behind
  // may lack the line's first byte.
  const std::string code = " " + test::secret_text(marker);
  const std::string code_line = code + "\n";
  const std::string long_code_line = code + std::string(10'000, 'a') + "\n";
  const std::string bad_code_line = code + "\xff\n";
  const Case cases[] = {
      {"a code line, the last of the input", "y\n" + code_line, "y\n" + code_line},
      {"a code line longer than one read", long_code_line + "y\n", long_code_line + "y\n"},
      {"a code line that is not UTF-8", bad_code_line + "y\n", "y\n", 1},
      {"a code line without a line feed at the end", "y\n" + code, "y\n" + code},
  };

  auto runtime = platform::Runtime::create().value();
  for (const Case& c : cases) {
    std::string lines;
    lines.reserve(c.input.size());
    std::size_t not_utf8 = 0;
    test::FreedMemoryWatch watch(marker);
    {
      TextInput input(c.input);
      // As a prompt does, no read after the last line wanted.
      while (lines.size() < c.lines.size()) {
        auto line = runtime->run(input.reader().read_line(*runtime));
        if (!line) {
          ASSERT_EQ(line.error().text(), "stream did not contain valid UTF-8") << c.what;
          ++not_utf8;
          continue;
        }
        if (!*line) break;
        lines.append(**line);
        base::wipe(**line);
      }
    }
    EXPECT_EQ(watch.hits(), 0u) << c.what;
    EXPECT_TRUE(lines == c.lines) << c.what;
    EXPECT_EQ(not_utf8, c.not_utf8) << c.what;
  }
}

}  // namespace
}  // namespace quenlor::cli
