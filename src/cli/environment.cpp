/*
 * Reads variables either from the process environment or through an `Env` reader. The process
 * value counts as unset when it is not valid UTF-8; `non_empty_var` treats an empty value as
 * unset; `env_u64` leaves the number check to `base::whole_number`.
 */
#include "cli/environment.h"

#include <cstdlib>

#include "base/number_text.h"
#include "unicode/utf8.h"

namespace quenlor::cli {

std::optional<std::string> env_var(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  // Invalid bytes are reported as unset instead of being passed on inside a std::string.
  if (!unicode::is_utf8(text)) return std::nullopt;
  return text;
}

std::optional<std::string> non_empty_var(const Env& env, std::string_view name) {
  auto value = env(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> env_u64(const Env& env, std::string_view name) {
  const std::optional<std::string> value = env(name);
  if (!value) return std::nullopt;
  return base::whole_number(*value);
}

}  // namespace quenlor::cli
