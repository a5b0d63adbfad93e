#pragma once
// A test's view of the memory given back to the allocator: it watches, on the thread that made
// it, every block freed through operator delete for a byte pattern (a token that code under test
// must wipe before it lets go of it). Blocks freed on other threads (the fake service's) are not
// looked at.
//
// Beside it, a count of the memory asked of the allocator (`AllocatedBytes`): work whose
// allocations grow with the square of its input shows there without timing anything.
//
// Linking freed_memory.cpp into a test program replaces that program's global operator new and
// delete with plain malloc and free, the check and the count; a program that does so should hold
// only the tests that need it.

#include <cstddef>
#include <string>
#include <string_view>

namespace quenlor::test {

class FreedMemoryWatch {
public:
  // Starts watching this thread's frees for `pattern` (at least 8 bytes).
  explicit FreedMemoryWatch(std::string_view pattern);
  FreedMemoryWatch(const FreedMemoryWatch&) = delete;
  FreedMemoryWatch& operator=(const FreedMemoryWatch&) = delete;
  ~FreedMemoryWatch();  // stops watching

  // How many blocks freed on this thread since the watch started held the pattern.
  std::size_t hits() const noexcept { return hits_; }

  // Called by operator delete for each block about to be freed on a watching thread.
  void look_at(const void* block, std::size_t size) noexcept;

private:
  std::string pattern_;
  std::size_t hits_ = 0;
  FreedMemoryWatch* outer_ = nullptr;
};

// The sizes of every block allocated through operator new on the thread that made the count,
// while the count lives.
class AllocatedBytes {
public:
  AllocatedBytes();  // starts counting this thread's allocations
  AllocatedBytes(const AllocatedBytes&) = delete;
  AllocatedBytes& operator=(const AllocatedBytes&) = delete;
  ~AllocatedBytes();  // stops counting

  // The bytes allocated on this thread since the count started.
  std::size_t bytes() const noexcept { return bytes_; }

  // Called by operator new for each block allocated on a counting thread.
  void add(std::size_t size) noexcept;

private:
  std::size_t bytes_ = 0;
  AllocatedBytes* outer_ = nullptr;
};

// A secret for such a test: `pattern`, `tag` and `padding` letters "a", made in one buffer of its
// final size, so that making it frees no copy of the pattern.
std::string secret_text(std::string_view pattern, std::string_view tag = "", std::size_t padding = 40);

}  // namespace quenlor::test
