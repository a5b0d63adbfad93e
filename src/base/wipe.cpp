#include "base/wipe.h"

#include <cstring>

namespace quenlor::base {

void wipe(void* data, std::size_t size) noexcept {
  if (data == nullptr || size == 0) return;
  std::memset(data, 0, size);
  // Keeps the stores above from being removed as dead: the compiler must assume the asm reads
  // the memory.
  asm volatile("" : : "r"(data) : "memory");
}

}  // namespace quenlor::base
