/*
 * Writes "quenlor stopped; expected: …" to standard error, adding the reason in parentheses when
 * it is not empty, then flushes and aborts.
 */
#include "auth/stop.h"

#include <cstdio>
#include <cstdlib>

namespace quenlor {

void stop_program(std::string_view expectation, std::string_view reason) {
  // "%.*s" with an explicit length is used because a string_view need not end in a NUL.
  std::fprintf(stderr, "quenlor stopped; expected: %.*s", static_cast<int>(expectation.size()),
               expectation.data());
  if (!reason.empty()) {
    std::fprintf(stderr, " (%.*s)", static_cast<int>(reason.size()), reason.data());
  }
  std::fputc('\n', stderr);
  // Flushed so the whole message is written before `abort` ends the process.
  std::fflush(stderr);
  std::abort();
}

}  // namespace quenlor
