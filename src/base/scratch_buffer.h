#pragma once
// A growable byte buffer that overwrites its memory with zeros before releasing it, on growth
// and on destruction. Decoded JSON strings pass through it, and some of them are secrets
// (tokens read from a stored sign-in), so no copy may be left behind in freed memory.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace quenlor::base {

class ScratchBuffer {
public:
  ScratchBuffer() = default;
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;
  ~ScratchBuffer() { release(); }

  void clear() noexcept { size_ = 0; }
  void push_back(char c) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = c;
  }
  void append(std::string_view s) {
    if (s.empty()) return;
    if (size_ + s.size() > capacity_) grow(size_ + s.size());
    std::memcpy(data_.get() + size_, s.data(), s.size());
    size_ += s.size();
  }
  std::string_view view() const noexcept { return {data_.get(), size_}; }
  std::size_t size() const noexcept { return size_; }

private:
  void grow(std::size_t needed);
  void release() noexcept;

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace quenlor::base
