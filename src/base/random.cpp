/*
 * Fills a buffer from getentropy in pieces of at most 256 bytes, stopping the program on any
 * failure.
 */
#include "base/random.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/stop.h"
#include "base/wipe.h"

namespace quenlor::base {

void fill_random(std::span<unsigned char> bytes) {
  // getentropy gives at most 256 bytes a call.
  constexpr std::size_t max_per_call = 256;
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t chunk = std::min(max_per_call, bytes.size() - done);
    if (getentropy(bytes.data() + done, chunk) != 0) {
      // errno is read before wiping; on failure every byte of the buffer, including those already
      // filled, is wiped.
      const std::string reason = std::strerror(errno);
      wipe(bytes.data(), bytes.size());
      stop_program("quenlor stopped; expected: the OS random source is available (" + reason + ")");
    }
    done += chunk;
  }
}

}  // namespace quenlor::base
