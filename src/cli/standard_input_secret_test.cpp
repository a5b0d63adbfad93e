// A token read whole from standard input: nothing the reader frees on the way still holds it.
// (This program replaces operator new and delete to look at every block it frees.)

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "cli/standard_input.h"
#include "standard_streams.h"
#include "freed_memory.h"
#include "platform/runtime.h"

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

}  // namespace
}  // namespace quenlor::cli
