/*
 * Maps each ExitKind to its exit status and its word by indexing fixed eleven-entry arrays with
 * the enum's value.
 */
#include "failures/exit_kind.h"

#include <array>
#include <cstddef>

namespace quenlor::error {

int exit_status(ExitKind kind) {
  // Index 10 (cancelled) holds 130; every other index holds its own value.
  static constexpr std::array<std::uint8_t, 11> statuses{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 130};
  return statuses[static_cast<std::size_t>(kind)];
}

std::string_view kind_word(ExitKind kind) {
  static constexpr std::array<std::string_view, 11> words{
      "ok",       "failure",          "usage",        "not_found",   "sign_in",  "denied",
      "conflict", "pending_approval", "rate_limited", "unavailable", "cancelled"};
  return words[static_cast<std::size_t>(kind)];
}

}  // namespace quenlor::error
