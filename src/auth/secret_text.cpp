/*
 * Buffers grow through `room`, and every buffer given back, whether outgrown, cleared, overwritten
 * by a move or dropped, goes through `wipe_and_free`. That function zeroes it, reports it to the
 * test observer if one is set, and then frees it.
 */
#include "auth/secret_text.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/wipe.h"

namespace quenlor {

namespace {

// An atomic, so that setting the observer and releasing buffers on other threads don't race on the
// pointer.
std::atomic<secret_text_testing::ReleaseObserver> release_observer{nullptr};

// Wipes `capacity` bytes at `data` and frees them.
void wipe_and_free(char* data, std::size_t capacity) noexcept {
  if (data == nullptr) return;
  base::wipe(data, capacity);
  // The observer sees the bytes after the wipe and before `delete[]`.
  if (auto observe = release_observer.load(std::memory_order_relaxed)) observe(data, capacity);
  delete[] data;
}

}  // namespace

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  // Without this check, a self-move would wipe the very buffer it then keeps.
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void SecretText::append(std::string_view text) {
  // Nothing is allocated for empty text, so SecretText("") stays null-backed, like SecretText().
  if (text.empty()) return;
  std::memcpy(room(text.size()), text.data(), text.size());
  size_ += text.size();
}

char* SecretText::room(std::size_t n) {
  if (capacity_ - size_ < n) {
    // For example, appending 100 bytes three times gives capacities max(100,0,32)=100, then
    // max(200,200,32)=200, then max(300,400,32)=400.
    const std::size_t capacity = std::max({size_ + n, capacity_ * 2, std::size_t{32}});
    char* bigger = new char[capacity];
    // The old bytes are copied before the old buffer is wiped.
    if (size_ > 0) std::memcpy(bigger, data_, size_);
    wipe_and_free(data_, capacity_);
    data_ = bigger;
    capacity_ = capacity;
  }
  return data_ + size_;
}

void SecretText::release() noexcept {
  wipe_and_free(data_, capacity_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

bool operator==(const SecretText& a, const SecretText& b) noexcept {
  // Only a size mismatch returns early; equal sizes scan every byte and OR together the XORs.
  if (a.size_ != b.size_) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size_; ++i) {
    difference |= static_cast<unsigned char>(a.data_[i] ^ b.data_[i]);
  }
  return difference == 0;
}

namespace secret_text_testing {

void set_release_observer(ReleaseObserver observer) noexcept {
  release_observer.store(observer, std::memory_order_relaxed);
}

}  // namespace secret_text_testing
}  // namespace quenlor
