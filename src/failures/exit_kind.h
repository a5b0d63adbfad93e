#pragma once
// How a run ends: the exit kinds, their process exit statuses and their words.

#include <cstdint>
#include <string_view>

namespace quenlor {

// How a run ends. The process exit status is the kind's value, except `cancelled` (130).
enum class ExitKind : std::uint8_t {
  ok = 0,
  failure = 1,
  usage = 2,
  not_found = 3,
  sign_in = 4,
  denied = 5,
  conflict = 6,
  pending_approval = 7,
  rate_limited = 8,
  unavailable = 9,
  cancelled = 10,
};

namespace error {

// The process exit status of a kind: 0 to 9, or 130 for cancelled.
int exit_status(ExitKind kind);

// The kind's word: "ok", "failure", "usage", "not_found", "sign_in", "denied", "conflict",
// "pending_approval", "rate_limited", "unavailable", "cancelled".
std::string_view kind_word(ExitKind kind);

}  // namespace error
}  // namespace quenlor
