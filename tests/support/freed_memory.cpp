/*
 * Replaces the program's global operator new and delete so that every allocation goes through
 * malloc and is added to the current thread's byte count, and every deallocation is scanned for
 * the current thread's pattern before it reaches free. Watches and counts register in thread_local
 * pointers when built and put back the previous one when destroyed, which makes a stack per
 * thread. Each scan or add is forwarded to the outer instance, so nested instances all see the
 * same events. Instances must end in reverse order of creation on the thread that made them, or
 * the pointer is restored to the wrong one.
 */
#include "freed_memory.h"

#include <malloc.h>
#include <string.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace quenlor::test {
namespace {

// The innermost live instance on this thread; null means frees and allocations here are neither
// scanned nor counted.
thread_local FreedMemoryWatch* active_watch = nullptr;
thread_local AllocatedBytes* active_count = nullptr;

void count(std::size_t size) noexcept {
  if (AllocatedBytes* counting = active_count) counting->add(size);
}

void* allocate(std::size_t size) {
  // A zero-byte request becomes one byte so that new still returns a distinct non-null block; the
  // count then records 1, not 0.
  if (size == 0) size = 1;
  count(size);
  if (void* block = std::malloc(size)) return block;
  throw std::bad_alloc();
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  void* block = nullptr;
  // posix_memalign needs an alignment that is a multiple of sizeof(void*), so an asked alignment
  // of 4 with 8-byte pointers becomes 8.
  const std::size_t align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
  // The asked size is counted, so a zero-size aligned new adds 0 while a plain one adds 1.
  count(size);
  if (::posix_memalign(&block, align, size == 0 ? 1 : size) != 0) throw std::bad_alloc();
  return block;
}

void release(void* block) noexcept {
  if (block == nullptr) return;
  if (FreedMemoryWatch* watch = active_watch) {
    active_watch = nullptr;  // looking allocates nothing, but keep it from ever recursing
    // The usable size can exceed the size asked for, so bytes left past the object's end are
    // scanned as well.
    watch->look_at(block, ::malloc_usable_size(block));
    active_watch = watch;
  }
  std::free(block);
}

}  // namespace

FreedMemoryWatch::FreedMemoryWatch(std::string_view pattern) : pattern_(pattern), outer_(active_watch) {
  active_watch = this;
}

FreedMemoryWatch::~FreedMemoryWatch() { active_watch = outer_; }

// A block counts once however many copies of the pattern it holds; outer watches then scan the
// same block.
void FreedMemoryWatch::look_at(const void* block, std::size_t size) noexcept {
  if (::memmem(block, size, pattern_.data(), pattern_.size()) != nullptr) ++hits_;
  if (outer_ != nullptr) outer_->look_at(block, size);
}

AllocatedBytes::AllocatedBytes() : outer_(active_count) { active_count = this; }

AllocatedBytes::~AllocatedBytes() { active_count = outer_; }

// Every outer count also receives these bytes, so an outer count covers its inner ones.
void AllocatedBytes::add(std::size_t size) noexcept {
  bytes_ += size;
  if (outer_ != nullptr) outer_->add(size);
}

// With the reserve, the appends never reallocate; for example an 8-byte pattern, empty tag and
// default padding reserve 48 bytes up front.
std::string secret_text(std::string_view pattern, std::string_view tag, std::size_t padding) {
  std::string text;
  text.reserve(pattern.size() + tag.size() + padding);
  text.append(pattern).append(tag).append(padding, 'a');
  return text;
}

}  // namespace quenlor::test

// The replaceable global allocation functions, all on malloc and free.
void* operator new(std::size_t size) { return quenlor::test::allocate(size); }
void* operator new[](std::size_t size) { return quenlor::test::allocate(size); }
// A failing allocation throws bad_alloc inside allocate, and this form turns that into a null
// result.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return quenlor::test::allocate(size);
  } catch (...) {
    return nullptr;
  }
}
// The array and aligned nothrow forms forward to their scalar forms, so they behave the same way.
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return quenlor::test::allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return quenlor::test::allocate_aligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return quenlor::test::allocate_aligned(size, alignment);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
  return operator new(size, alignment, tag);
}

// Every delete form ends in release; the size and alignment are ignored, because free takes blocks
// from malloc and from posix_memalign alike.
void operator delete(void* block) noexcept { quenlor::test::release(block); }
void operator delete[](void* block) noexcept { quenlor::test::release(block); }
void operator delete(void* block, std::size_t) noexcept { quenlor::test::release(block); }
void operator delete[](void* block, std::size_t) noexcept { quenlor::test::release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { quenlor::test::release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { quenlor::test::release(block); }
void operator delete(void* block, std::align_val_t) noexcept { quenlor::test::release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { quenlor::test::release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { quenlor::test::release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { quenlor::test::release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  quenlor::test::release(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  quenlor::test::release(block);
}
