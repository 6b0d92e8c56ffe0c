// Little-endian reads and a bounds-checked cursor for the binary formats.
#ifndef KOVA_LEGACY_BYTES_H
#define KOVA_LEGACY_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kova::legacy {

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) { return uint32_t(le16(p)) | uint32_t(le16(p + 2)) << 16; }
inline uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }
inline double lef64(const uint8_t* p) {
  uint64_t v = le64(p);
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

// Reads past the end yield zeros and mark the cursor failed, so a parser can
// read a whole structure and check ok() once.
class Cursor {
 public:
  Cursor() = default;
  Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  size_t left() const { return size_ - pos_; }
  const uint8_t* here() const { return data_ + pos_; }
  void fail() { ok_ = false; }

  bool has(size_t n) const { return n <= size_ - pos_; }
  void seek(size_t pos) {
    if (pos > size_) {
      ok_ = false;
      pos_ = size_;
    } else {
      pos_ = pos;
    }
  }
  void skip(size_t n) { seek(n <= left() ? pos_ + n : size_ + 1); }
  uint8_t u8() { return has(1) ? data_[pos_++] : bad<uint8_t>(1); }
  uint16_t u16() { return has(2) ? (pos_ += 2, le16(data_ + pos_ - 2)) : bad<uint16_t>(2); }
  uint32_t u32() { return has(4) ? (pos_ += 4, le32(data_ + pos_ - 4)) : bad<uint32_t>(4); }
  double f64() { return has(8) ? (pos_ += 8, lef64(data_ + pos_ - 8)) : bad<double>(8); }
  // Pointer to the next n bytes, or null (and failed) when they are not there.
  const uint8_t* bytes(size_t n) {
    if (!has(n)) return bad<const uint8_t*>(n);
    pos_ += n;
    return data_ + pos_ - n;
  }

 private:
  template <class T>
  T bad(size_t) {
    ok_ = false;
    pos_ = size_;
    return T{};
  }
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace kova::legacy

#endif
