#pragma once

// A growing buffer of characters that writers fill through a pointer: ask for room, write there,
// mark the end. Emptying it keeps its capacity, so a buffer reused from one tree, line or block
// to the next allocates only while it grows. Owns its storage.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

class TTextBuffer {
public:
  TTextBuffer() = default;
  TTextBuffer(TTextBuffer&& other) noexcept { swap(other); }
  TTextBuffer& operator=(TTextBuffer&& other) noexcept {
    swap(other);
    return *this;
  }
  TTextBuffer(const TTextBuffer&) = delete;
  TTextBuffer& operator=(const TTextBuffer&) = delete;

  // Where n more characters go after the text (the room stays until the next call that writes).
  // May throw std::bad_alloc.
  char* room(std::size_t n) {
    if (capacity_ - size_ < n) grow(n);
    return data_.get() + size_;
  }
  // The text now ends at end, a pointer into the room given by the last call of room().
  void setEnd(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  void append(const char* text, std::size_t n) {
    if (n == 0) return;
    std::memcpy(room(n), text, n);
    size_ += n;
  }
  void append(std::string_view text) { append(text.data(), text.size()); }

  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data_.get(), size_}; }

  // The first n characters stay (n at most size()).
  void truncate(std::size_t n) { size_ = n < size_ ? n : size_; }
  // Empty, capacity kept.
  void clear() { size_ = 0; }
  // Empty, storage freed.
  void release() {
    data_.reset();
    size_ = capacity_ = 0;
  }
  void swap(TTextBuffer& other) noexcept {
    data_.swap(other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;

  // At least n characters of room after the text, the capacity at least doubled.
  void grow(std::size_t n) {
    std::size_t capacity = capacity_ > 0 ? 2 * capacity_ : 256;
    if (capacity < size_ + n) capacity = size_ + n;
    std::unique_ptr<char[]> data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }
};
