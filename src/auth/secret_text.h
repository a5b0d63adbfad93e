#pragma once
// A text that holds a secret: an access or refresh token, a stored sign-in record, a form body
// that carries a token.
//
// Its bytes live in a buffer of its own that is overwritten with zeros before the memory goes
// back to the allocator: when the holder is dropped or cleared, and every time the buffer grows
// (the old buffer is wiped after its bytes are copied). It cannot be copied by accident (only
// `clone` copies) and offers nothing that prints it; `expose` hands the bytes to the one place
// that needs them.

#include <cstddef>
#include <string_view>
#include <utility>

namespace quenlor {

class SecretText {
public:
  SecretText() noexcept = default;
  explicit SecretText(std::string_view text) { append(text); }
  SecretText(SecretText&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  SecretText& operator=(SecretText&& other) noexcept;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { release(); }

  // An independent copy in a buffer of its own.
  SecretText clone() const { return SecretText(expose()); }

  // The secret's bytes; valid until the holder changes or goes away.
  std::string_view expose() const noexcept { return {data_, size_}; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  void append(std::string_view text);

  // Appends what `write` puts at the pointer it is given (room for `most` bytes); `write` returns
  // the end of what it wrote.
  template <class Write>
  void append_with(std::size_t most, Write write) {
    char* start = room(most);
    char* end = write(start);
    size_ += static_cast<std::size_t>(end - start);
  }

  // Wipes and frees the buffer; the text becomes empty.
  void clear() noexcept { release(); }

  // Byte-wise equality; the time taken does not depend on where the texts differ.
  friend bool operator==(const SecretText& a, const SecretText& b) noexcept;

private:
  // A pointer to room for `n` more bytes after the text, growing the buffer when needed.
  char* room(std::size_t n);
  void release() noexcept;

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

namespace secret_text_testing {

// Called with every buffer a SecretText gives back, just before it is freed (after it was
// wiped), so that a test can check that no byte of the secret is left in it. Tests only; pass
// nullptr to stop observing.
using ReleaseObserver = void (*)(const char* data, std::size_t capacity);
void set_release_observer(ReleaseObserver observer) noexcept;

}  // namespace secret_text_testing
}  // namespace quenlor
