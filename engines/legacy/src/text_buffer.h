// Append-only text for the large parts (sheet data): callers reserve room
// and write straight into it, so a cell costs no library call. In a
// WebAssembly build each std::string append is an out-of-line call and a
// memcpy, which dominated writing large sheets.
#ifndef KOVA_LEGACY_TEXT_BUFFER_H
#define KOVA_LEGACY_TEXT_BUFFER_H

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string_view>

namespace kova::legacy {

class TextBuffer {
 public:
  TextBuffer() = default;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  ~TextBuffer() { std::free(data_); }

  void reserve(size_t n) {
    if (n > cap_) grow_to(n);
  }
  // Room for at least n more bytes; write them at the returned pointer, then commit().
  char* room(size_t n) {
    if (cap_ - size_ < n) grow_to(size_ + n);
    return data_ + size_;
  }
  void commit(char* end) { size_ = size_t(end - data_); }

  void append(const char* s, size_t n) {
    char* p = room(n);
    for (size_t i = 0; i < n; ++i) p[i] = s[i];
    size_ += n;
  }
  void append(std::string_view s) { append(s.data(), s.size()); }
  TextBuffer& operator+=(std::string_view s) {
    append(s);
    return *this;
  }
  void push_back(char c) { *room(1) = c, ++size_; }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_, size_}; }

 private:
  void grow_to(size_t need) {
    size_t cap = cap_ ? cap_ : 4096;
    while (cap < need) cap = cap > (size_t(-1) >> 2) ? need : cap * 2;
    char* p = static_cast<char*>(std::realloc(data_, cap));
    if (!p) throw std::bad_alloc();
    data_ = p;
    cap_ = cap;
  }
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

}  // namespace kova::legacy

#endif
