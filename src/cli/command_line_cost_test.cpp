// Words that name no command: reading them costs memory in proportion to their number, in the
// parser and in the completion answer, however many there are.
// (This program replaces operator new and delete to count the memory a parse asks for.)

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "cli/help/complete.h"
#include "freed_memory.h"

namespace quenlor::cli {
namespace {

// What a word may cost at most. Its place in a list that grows by doubling and its share of the
// joined text come to about 120 bytes; joining all the words so far again for each new one asks
// for tens of thousands of bytes per word at this number of words.
constexpr std::size_t bytes_per_word = 256;
constexpr std::size_t word_count = 20'000;

std::vector<std::string> words_naming_nothing() { return std::vector<std::string>(word_count, "foo"); }

TEST(ParseCost, WordsThatNameNoCommandCostMemoryInProportionToTheirNumber) {
  (void)command_table();  // built once per process, before the count
  const std::vector<std::string> words = words_naming_nothing();

  test::AllocatedBytes allocated;
  const auto line = main::parse_command_line(words);
  const std::size_t bytes = allocated.bytes();

  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->command, nullptr);
  EXPECT_EQ(line->positionals, words);
  EXPECT_LE(bytes, bytes_per_word * word_count) << bytes;
}

TEST(ParseCost, TheCompletionAnswerReadsThemAtTheSameCost) {
  (void)command_table();
  std::vector<std::string> words = words_naming_nothing();
  words.emplace_back("");  // the partial word

  test::AllocatedBytes allocated;
  const std::string answer = help::complete(words);
  const std::size_t bytes = allocated.bytes();

  EXPECT_EQ(answer, "\n");
  EXPECT_LE(bytes, bytes_per_word * word_count) << bytes;
}

}  // namespace
}  // namespace quenlor::cli
