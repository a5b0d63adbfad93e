#include "cli/environment.h"

#include <cstdlib>

#include "unicode/utf8.h"

namespace quenlor::cli {

std::optional<std::string> env_var(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  if (!unicode::is_utf8(text)) return std::nullopt;
  return text;
}

std::optional<std::string> non_empty_var(const Env& env, std::string_view name) {
  auto value = env(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace quenlor::cli
