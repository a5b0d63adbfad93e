/*
 * Growth and release for ScratchBuffer. `release` zeroes the whole old capacity, not just the used
 * size, before freeing it, so no decoded bytes stay in freed memory.
 */
#include "base/scratch_buffer.h"

#include <algorithm>
#include <cstring>

#include "base/wipe.h"

namespace quenlor::base {

void ScratchBuffer::grow(std::size_t needed) {
  // For example, with capacity 64 and needed 65, the new capacity is max(65, 128, 64) = 128.
  std::size_t capacity = std::max<std::size_t>({needed, capacity_ * 2, 64});
  auto bigger = std::make_unique<char[]>(capacity);
  if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
  // Must come after the copy: it zeroes and frees the old block.
  release();
  data_ = std::move(bigger);
  capacity_ = capacity;
}

void ScratchBuffer::release() noexcept {
  wipe(data_.get(), capacity_);
  data_.reset();
  capacity_ = 0;
}

}  // namespace quenlor::base
