/*
 * Parses a ZIP archive held in memory and extracts entries from it. open finds the end record,
 * follows it to the central directory and turns each record there into an Entry whose data_offset
 * leads to the packed bytes. read and read_to rely on those checked offsets, so they need an open
 * that returned true and the same archive bytes still in place. read sizes a vector and hands over
 * to read_to, which copies or inflates the data and then compares the CRC.
 */
#include <cstring>
#include <memory>
#include <unordered_set>

#include "kova/common/crc32.h"
#include "kova/zip/deflate.h"
#include "kova/zip/zip.h"

namespace kova::zip {

namespace {

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kEnd64Sig = 0x06064b50;
constexpr uint32_t kLocator64Sig = 0x07064b50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;

// Assembles little-endian values byte by byte, so neither alignment nor the host's byte order
// matters. The caller must have checked the bounds.
uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t rd32(const uint8_t* p) { return uint32_t(rd16(p)) | uint32_t(rd16(p + 2)) << 16; }
uint64_t rd64(const uint8_t* p) { return uint64_t(rd32(p)) | uint64_t(rd32(p + 4)) << 32; }

bool fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

// Takes the ZIP64 values of the fields that hold their 0xFFFF... marker.
bool apply_zip64_extra(const uint8_t* extra, size_t len, bool need_size, bool need_csize,
                       bool need_offset, Entry& e) {
  size_t pos = 0;
  // Each block is a 2-byte id, a 2-byte length and that many bytes; a block that claims more than
  // is left fails the whole field.
  while (pos + 4 <= len) {
    uint16_t id = rd16(extra + pos);
    uint16_t n = rd16(extra + pos + 2);
    if (pos + 4 + n > len) return false;
    if (id == 0x0001) {
      const uint8_t* p = extra + pos + 4;
      size_t left = n;
      auto take = [&](uint64_t& v) {
        if (left < 8) return false;
        v = rd64(p);
        p += 8;
        left -= 8;
        return true;
      };
      // The block holds values just for the fields that carry the marker, in this fixed order. If
      // the compressed size and offset are marked but the size is not, the first 8 bytes are the
      // compressed size.
      if (need_size && !take(e.size)) return false;
      if (need_csize && !take(e.compressed_size)) return false;
      if (need_offset && !take(e.data_offset)) return false;
      return true;
    }
    pos += 4 + n;
  }
  // Without a ZIP64 block, success requires that no field was waiting for a value.
  return !(need_size || need_csize || need_offset);
}

}  // namespace

// Keeps a pointer to the archive instead of a copy, so the bytes must outlive the reader's use of
// them. After a failure entries_ may hold the records parsed so far.
bool Reader::open(const void* archive, size_t size, std::string* error) {
  data_ = static_cast<const uint8_t*>(archive);
  size_ = size;
  entries_.clear();
  duplicates_ = false;
  if (size < kEndSize) return fail(error, "not a ZIP archive: too short");

  // The end record sits within the last 64 KiB + 22 bytes; prefer one whose
  // comment reaches exactly to the end of the data.
  size_t lowest = size > kEndSize + 0xFFFF ? size - kEndSize - 0xFFFF : 0;
  size_t end_at = SIZE_MAX;
  // Scans backwards from the last place a record fits. Testing before the decrement lets the
  // unsigned index reach 0 without wrapping: with 22 bytes, pos starts at 1, checks 0 and stops.
  for (size_t pos = size - kEndSize + 1; pos-- > lowest;) {
    if (rd32(data_ + pos) != kEndSig) continue;
    size_t comment = rd16(data_ + pos + 20);
    if (pos + kEndSize + comment == size) {
      end_at = pos;
      break;
    }
    // Fallback for archives followed by extra bytes: the match nearest the end whose comment still
    // fits is kept unless an exact one turns up.
    if (end_at == SIZE_MAX && pos + kEndSize + comment <= size) end_at = pos;
  }
  if (end_at == SIZE_MAX) return fail(error, "not a ZIP archive: no end of central directory");

  const uint8_t* end = data_ + end_at;
  uint64_t count = rd16(end + 10);
  uint64_t cd_size = rd32(end + 12);
  uint64_t cd_offset = rd32(end + 16);
  if (rd16(end + 4) != 0 || rd16(end + 6) != 0) return fail(error, "multi-disk ZIP archives are not supported");
  size_t cd_limit = end_at;
  // Any field at its maximum means the real values are in the ZIP64 end record, found through the
  // 20-byte locator directly before the ordinary end record.
  if (count == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF) {
    if (end_at < 20 || rd32(data_ + end_at - 20) != kLocator64Sig)
      return fail(error, "ZIP64 locator is missing");
    uint64_t at = rd64(data_ + end_at - 20 + 8);
    // The first comparison keeps the subtraction in the second from wrapping, and both must pass
    // before the signature is read.
    if (at > end_at - 20 || end_at - 20 - at < 56 || rd32(data_ + at) != kEnd64Sig)
      return fail(error, "ZIP64 end record is damaged");
    count = rd64(data_ + at + 32);
    cd_size = rd64(data_ + at + 40);
    cd_offset = rd64(data_ + at + 48);
    cd_limit = size_t(at);
  }
  // Subtracting from the limit avoids the overflow that cd_offset + cd_size could have with 64-bit
  // values.
  if (cd_offset > cd_limit || cd_size > cd_limit - cd_offset)
    return fail(error, "central directory lies outside the archive");
  // Bounds count before it is used to reserve memory: a directory of 92 bytes can hold at most two
  // entries.
  if (count > cd_size / kCentralSize) return fail(error, "central directory is too small for its entries");

  entries_.reserve(size_t(count));
  std::unordered_set<std::string_view> seen;
  const uint8_t* p = data_ + cd_offset;
  const uint8_t* cd_end = p + cd_size;
  for (uint64_t i = 0; i < count; ++i) {
    if (size_t(cd_end - p) < kCentralSize || rd32(p) != kCentralSig)
      return fail(error, "central directory entry is damaged");
    size_t name_len = rd16(p + 28), extra_len = rd16(p + 30), comment_len = rd16(p + 32);
    if (size_t(cd_end - p) < kCentralSize + name_len + extra_len + comment_len)
      return fail(error, "central directory entry is damaged");
    Entry e;
    e.flags = rd16(p + 8);
    e.method = rd16(p + 10);
    e.crc = rd32(p + 16);
    e.compressed_size = rd32(p + 20);
    e.size = rd32(p + 24);
    e.data_offset = rd32(p + 42);  // the local header until resolved below
    e.name.assign(reinterpret_cast<const char*>(p + kCentralSize), name_len);
    bool need_size = e.size == 0xFFFFFFFF, need_csize = e.compressed_size == 0xFFFFFFFF,
         need_offset = e.data_offset == 0xFFFFFFFF;
    if ((need_size || need_csize || need_offset) &&
        !apply_zip64_extra(p + kCentralSize + name_len, extra_len, need_size, need_csize, need_offset, e))
      return fail(error, "ZIP64 extra field is damaged");

    uint64_t local = e.data_offset;
    if (local > size || size - local < 30 || rd32(data_ + local) != kLocalSig)
      return fail(error, "local file header is damaged");
    // The name and extra lengths come from the local header, since its extra field may differ in
    // length from the central one.
    uint64_t data_at = local + 30 + rd16(data_ + local + 26) + rd16(data_ + local + 28);
    if (data_at > size || e.compressed_size > size - data_at)
      return fail(error, "entry data lies outside the archive");
    e.data_offset = data_at;
    entries_.push_back(std::move(e));
    p += kCentralSize + name_len + extra_len + comment_len;
  }
  // The set holds views into the names, so it is filled once the entries have reached their final
  // place; moving a short string can move its characters too.
  for (const Entry& e : entries_)
    if (!seen.insert(e.name).second) duplicates_ = true;
  return true;
}

// Linear search. With duplicate names the first in directory order wins. The pointer goes stale
// when open runs again.
const Entry* Reader::find(std::string_view name) const {
  for (const Entry& e : entries_)
    if (e.name == name) return &e;
  return nullptr;
}

bool Reader::read(const Entry& e, std::vector<uint8_t>& out, std::string* error, uint64_t max_size) const {
  out.clear();
  // Checked before the resize, so a huge declared size is refused without allocating. The SIZE_MAX
  // test matters where size_t has 32 bits.
  if (e.size > max_size || e.size > SIZE_MAX) return fail(error, "entry exceeds the size limit");
  out.resize(size_t(e.size));
  if (!read_to(e, out.data(), error)) {
    out.clear();
    return false;
  }
  return true;
}

// dst must have room for e.size bytes. On failure it may already hold partial or wrong output,
// which read discards by clearing its vector.
bool Reader::read_to(const Entry& e, uint8_t* dst, std::string* error) const {
  if (e.flags & 1) return fail(error, "entry is encrypted");
  if (e.size > SIZE_MAX) return fail(error, "entry exceeds the size limit");
  const uint8_t* src = data_ + e.data_offset;
  if (e.method == 0) {
    if (e.compressed_size != e.size) return fail(error, "stored entry sizes differ");
    if (e.size) std::memcpy(dst, src, size_t(e.size));
  } else if (e.method == 8) {
    // Allocated as 64-bit words for alignment, with the byte count rounded up: 12 bytes would take
    // two words.
    std::unique_ptr<uint64_t[]> work(new uint64_t[(kova_inflate_work_size() + 7) / 8]);
    size_t got = 0, used = 0;
    // The capacity is the declared size, so a stream that produces more ends with
    // KOVA_INFLATE_FULL and one that produces less is caught by got; both give the same message.
    int rc = kova_inflate(src, size_t(e.compressed_size), dst, size_t(e.size), &got, &used, work.get());
    if (rc != KOVA_INFLATE_OK || got != e.size) {
      return fail(error, rc == KOVA_INFLATE_OK || rc == KOVA_INFLATE_FULL ? "inflated size differs from the declared size"
                         : rc == KOVA_INFLATE_TRUNCATED                  ? "deflate stream is truncated"
                                                                         : "deflate stream is damaged");
    }
  } else {
    return fail(error, "entry uses an unsupported compression method");
  }
  if (kova_crc32(dst, size_t(e.size), 0) != e.crc) return fail(error, "entry CRC does not match");
  return true;
}

}  // namespace kova::zip
