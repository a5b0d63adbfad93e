#include "auth/stop.h"

#include <cstdio>
#include <cstdlib>

namespace quenlor {

void stop_program(std::string_view expectation) {
  std::fprintf(stderr, "quenlor stopped; expected: %.*s\n", static_cast<int>(expectation.size()),
               expectation.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace quenlor
