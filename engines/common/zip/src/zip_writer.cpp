/*
 * Builds a ZIP archive in memory. add turns each input into a local header plus data, deflated
 * where that is smaller, and keeps it in entries_. finish joins these records, notes where each
 * one starts, and writes the central directory and end record from the same list. Because offsets
 * are set that late, move_to_front can reorder entries at any time before finish. work_ and
 * scratch_ are compression buffers kept from one add to the next.
 */
#include <algorithm>
#include <cstring>

#include "kova/common/crc32.h"
#include "kova/zip/deflate.h"
#include "kova/zip/zip.h"

namespace kova::zip {

namespace {

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
// 1980-01-01 00:00: fixed so the same input always gives the same archive.
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr uint16_t kDosTime = 0;
constexpr uint64_t kMaxOffset = 0xFFFFFFFFu;

void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}

// Decides the name flag: a byte of 0x80 or above sets 0x0800, which declares the name as UTF-8.
// Both headers use this test and so agree.
bool is_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

Writer::Writer(int level) : level_(level), work_(nullptr) {}

Writer::~Writer() {
  // Cast back to the type used in new[], because deleting through void* is undefined.
  delete[] static_cast<uint64_t*>(work_);
  delete[] scratch_;
}

// The checks come before any change, so a refused entry sets error_ and leaves the earlier entries
// usable.
bool Writer::add(std::string_view name, const void* data, size_t size, bool store) {
  if (entries_.size() >= 0xFFFF) {
    error_ = "too many entries for a ZIP archive";
    return false;
  }
  if (name.empty() || name.size() > 0xFFFF) {
    error_ = "entry name is empty or too long";
    return false;
  }
  // Counts the uncompressed size, so the entry fits even if it ends up stored. size is tested
  // alone first, so an oversized value never enters the sum.
  if (size > kMaxOffset || total_ + 30 + name.size() + size > kMaxOffset) {
    error_ = "archive exceeds 4 GiB";
    return false;
  }
  Record r{std::string(name), 0, kova_crc32(data, size, 0), uint32_t(size), uint32_t(size), {}};
  std::vector<uint8_t>& out = r.data;
  out.reserve(30 + name.size());
  put32(out, kLocalSig);
  put16(out, 20);
  put16(out, is_ascii(name) ? 0 : 0x0800);
  put16(out, 0);  // method, set below
  put16(out, kDosTime);
  put16(out, kDosDate);
  put32(out, r.crc);
  put32(out, 0);  // compressed size, set below
  put32(out, r.size);
  put16(out, uint32_t(name.size()));
  put16(out, 0);
  out.insert(out.end(), name.begin(), name.end());

  bool stored = true;
  if (!store && size > 0 && level_ > 0) {
    if (!work_) work_ = new uint64_t[(kova_deflate_work_size() + 7) / 8];
    size_t bound = kova_deflate_bound(size);
    // The buffer grows to the largest bound seen and is then reused for smaller entries.
    if (bound > scratch_size_) {
      delete[] scratch_;
      scratch_ = new uint8_t[bound];
      scratch_size_ = bound;
    }
    size_t n = kova_deflate(data, size, scratch_, bound, level_, work_);
    // Deflate must save at least one byte: 100 bytes packed into 100 stay stored. A result of 0
    // means no output and also falls back to storing.
    if (n > 0 && n < size) {
      out.insert(out.end(), scratch_, scratch_ + n);
      r.method = 8;
      r.compressed = uint32_t(n);
      stored = false;
    }
  }
  if (stored) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
  }
  // Patches the header written above: the method sits at byte 8 and the compressed size at byte
  // 18, low byte first.
  out[8] = uint8_t(r.method);
  out[9] = uint8_t(r.method >> 8);
  for (int i = 0; i < 4; ++i) out[18 + i] = uint8_t(r.compressed >> (8 * i));
  total_ += out.size();
  entries_.push_back(std::move(r));
  return true;
}

void Writer::move_to_front(std::string_view name) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Record& r) { return r.name == name; });
  // Rotating shifts the entries ahead of the match by one and keeps their order: a b c d with c
  // chosen becomes c a b d. An unknown name changes nothing.
  if (it != entries_.end()) std::rotate(entries_.begin(), it, it + 1);
}

std::vector<uint8_t> Writer::finish() {
  std::vector<uint8_t> out;
  size_t cd_estimate = 0;
  for (const Record& r : entries_) cd_estimate += 46 + r.name.size();
  out.reserve(size_t(total_) + cd_estimate + 22);
  std::vector<uint32_t> offsets;
  offsets.reserve(entries_.size());
  for (Record& r : entries_) {
    offsets.push_back(uint32_t(out.size()));
    out.insert(out.end(), r.data.begin(), r.data.end());
    // Swapping with an empty vector releases the record's memory right after the copy, which
    // clear() would not promise.
    std::vector<uint8_t>().swap(r.data);
  }
  size_t cd_at = out.size();
  // offsets[i] belongs to entries_[i], so the list must keep its order between the two loops.
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Record& r = entries_[i];
    put32(out, kCentralSig);
    put16(out, 20);  // made by: MS-DOS attributes, version 2.0
    put16(out, 20);
    put16(out, is_ascii(r.name) ? 0 : 0x0800);
    put16(out, r.method);
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, r.crc);
    put32(out, r.compressed);
    put32(out, r.size);
    put16(out, uint32_t(r.name.size()));
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    put32(out, offsets[i]);
    out.insert(out.end(), r.name.begin(), r.name.end());
  }
  size_t cd_size = out.size() - cd_at;
  put32(out, kEndSig);
  put16(out, 0);
  put16(out, 0);
  put16(out, uint32_t(entries_.size()));
  put16(out, uint32_t(entries_.size()));
  put32(out, uint32_t(cd_size));
  put32(out, uint32_t(cd_at));
  put16(out, 0);
  // Leaves the writer empty and ready for another archive; the compression buffers stay.
  entries_.clear();
  total_ = 0;
  error_.clear();
  return out;
}

}  // namespace kova::zip
