#pragma once
// Texts that list a closed set of choices, made while compiling from the one table of words that
// the parser reads, so that help, placeholders, error texts and completion name the same words.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace quenlor::text {

// A short text of fixed room, made only while compiling.
template <std::size_t Room = 96>
class ConstantText {
public:
  // The text with `part` added; one that outgrows its room does not compile.
  consteval ConstantText with(std::string_view part) const {
    ConstantText longer = *this;
    for (const char c : part) longer.chars_[longer.size_++] = c;
    return longer;
  }

  // The text with the words added, joined by `between`, and by `last` before the last of them.
  consteval ConstantText with_words(std::span<const std::string_view> words, std::string_view between,
                                    std::string_view last) const {
    ConstantText longer = *this;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (i > 0) longer = longer.with(i + 1 == words.size() ? last : between);
      longer = longer.with(words[i]);
    }
    return longer;
  }

  constexpr std::string_view view() const { return {chars_, size_}; }

private:
  char chars_[Room]{};
  std::size_t size_ = 0;
};

// The words as the program's texts offer a choice: "a", "a or b", "a, b or c".
template <std::size_t N>
consteval ConstantText<> choice_list(const std::array<std::string_view, N>& words) {
  return ConstantText<>().with_words(words, ", ", " or ");
}

}  // namespace quenlor::text
