/*
 * Maps format words to Format by index in format_words, so that array must follow the enum's
 * order. truthy treats a present value as on only when it is 1, true or yes, in any ASCII case.
 */
#include "output/mode.h"

#include "base/ascii.h"

namespace quenlor::mode {

std::optional<Format> parse_format(std::string_view word) {
  for (std::size_t i = 0; i < format_words.size(); ++i) {
    if (format_words[i] == word) return static_cast<Format>(i);
  }
  return std::nullopt;
}

std::string_view format_word(Format format) { return format_words[static_cast<std::size_t>(format)]; }

bool truthy(std::optional<std::string_view> value) {
  if (!value) return false;
  return base::equals_ignoring_ascii_case(*value, "1") || base::equals_ignoring_ascii_case(*value, "true") ||
         base::equals_ignoring_ascii_case(*value, "yes");
}

}  // namespace quenlor::mode
