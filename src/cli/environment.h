#pragma once
// Reading environment variables as text.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quenlor::cli {

// A reader of environment variables: the value of a variable, or none when it is unset. Handlers
// read the environment only through the one the run gives them, so tests can give another.
using Env = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment: the variable's value when it is set and valid UTF-8, else none.
std::optional<std::string> env_var(std::string_view name);

// The variable's value from `env` when it is set and not empty; else none.
std::optional<std::string> non_empty_var(const Env& env, std::string_view name);

// The variable's value from `env` when it is an optional '+' and decimal digits that fit in 64
// bits; else none.
std::optional<std::uint64_t> env_u64(const Env& env, std::string_view name);

}  // namespace quenlor::cli
