#include "json/scratch_buffer.h"

#include <algorithm>
#include <cstring>

namespace quenlor::json {

void wipe(void* data, std::size_t size) noexcept {
  if (data == nullptr || size == 0) return;
  std::memset(data, 0, size);
  // Keeps the stores above from being removed as dead: the compiler must assume the asm reads
  // the memory.
  asm volatile("" : : "r"(data) : "memory");
}

void ScratchBuffer::grow(std::size_t needed) {
  std::size_t capacity = std::max<std::size_t>({needed, capacity_ * 2, 64});
  auto bigger = std::make_unique<char[]>(capacity);
  if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
  release();
  data_ = std::move(bigger);
  capacity_ = capacity;
}

void ScratchBuffer::release() noexcept {
  wipe(data_.get(), capacity_);
  data_.reset();
  capacity_ = 0;
}

}  // namespace quenlor::json
