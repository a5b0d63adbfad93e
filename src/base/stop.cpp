/*
 * Writes the message and a line break to standard error, flushes it so the text is out before the
 * abort, then aborts the process.
 */
#include "base/stop.h"

#include <cstdio>
#include <cstdlib>

namespace quenlor::base {

void stop_program(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace quenlor::base
