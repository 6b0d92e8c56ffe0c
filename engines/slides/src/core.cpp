// The presentation editor's ZIP core: directory scanning, raw-DEFLATE inflation, CRC-32, grid
// snapping and point-in-rectangle tests, for a raw wasm32 module with no imports. Callers copy
// their input to the scratch area and read the results from it.
#include <stddef.h>
#include <stdint.h>

#include "kova/common/crc32.h"
#include "kova/zip/deflate.h"

namespace {

constexpr uint32_t kScratchBase = 263392;

// The inflater's tables; checked against what it asks for on every call.
alignas(16) unsigned char g_work[65536];

inline uint32_t u16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

}  // namespace

extern "C" {

uint32_t scratch_base() { return kScratchBase; }

uint32_t version() { return 65536; }

uint32_t crc32(const uint8_t* ptr, uint32_t len) { return len == 0 ? 0 : kova_crc32(ptr, len, 0); }

int32_t inflate_raw(const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_cap) {
  if (kova_inflate_work_size() > sizeof(g_work)) return -11;
  size_t out_len = 0;
  size_t used = 0;
  switch (kova_inflate(src, src_len, dst, dst_cap, &out_len, &used, g_work)) {
    case KOVA_INFLATE_OK:
      return int32_t(out_len);
    case KOVA_INFLATE_FULL:
      return -12;
    case KOVA_INFLATE_TRUNCATED:
      return -10;
    case KOVA_INFLATE_FAR:
      return -13;
    default:
      return -11;
  }
}

double snap_value(double value, double grid) {
  if (!(grid > 0)) return value;
  double q = value / grid;
  double r = q >= 0 ? __builtin_floor(q + 0.5) : -__builtin_floor(-q + 0.5);
  return r * grid;
}

int32_t point_in_rect(double px, double py, double x, double y, double w, double h) {
  return x <= px && px <= x + w && y <= py && py <= y + h ? 1 : 0;
}

// Eight little-endian words per entry: name offset, name length, data offset, compressed size,
// size, CRC-32, method, flags. Returns the number of entries or a negative error.
int32_t zip_scan(const uint8_t* buf, uint32_t len, uint8_t* out, uint32_t max_entries) {
  if (len < 22) return -1;
  int64_t end = -1;
  int64_t lowest = int64_t(len) - 65557;
  for (int64_t at = int64_t(len) - 22; at >= 0 && at >= lowest; --at) {
    if (u32(buf + at) == 0x06054b50u && uint64_t(at) + 22 + u16(buf + at + 20) == len) {
      end = at;
      break;
    }
  }
  if (end < 0) return -1;
  const uint8_t* e = buf + end;
  if (u16(e + 4) != 0 || u16(e + 6) != 0 || u16(e + 8) != u16(e + 10)) return -2;
  uint32_t total = u16(e + 10);
  uint32_t dir_size = u32(e + 12);
  uint32_t dir_offset = u32(e + 16);
  if (total == 0xFFFF || dir_size == 0xFFFFFFFFu || dir_offset == 0xFFFFFFFFu) return -3;
  if (total > max_entries) return -4;
  uint64_t dir_end = uint64_t(dir_offset) + dir_size;
  if (dir_offset > uint64_t(end) || dir_end > uint64_t(end)) return -5;
  if (total == 0) return dir_size == 0 ? 0 : -5;
  uint64_t p = dir_offset;
  for (uint32_t i = 0; i < total; ++i) {
    if (p >= dir_end || len - p < 46 || u32(buf + p) != 0x02014b50u) return -5;
    const uint8_t* c = buf + p;
    uint32_t flags = u16(c + 8);
    uint32_t method = u16(c + 10);
    uint32_t crc = u32(c + 16);
    uint32_t packed = u32(c + 20);
    uint32_t size = u32(c + 24);
    uint32_t name_len = u16(c + 28);
    uint32_t extra_len = u16(c + 30);
    uint32_t comment_len = u16(c + 32);
    uint32_t disk = u16(c + 34);
    uint32_t local = u32(c + 42);
    if (flags & 0x41) return -6;
    if (method != 0 && method != 8) return -7;
    if (packed == 0xFFFFFFFFu || size == 0xFFFFFFFFu || local == 0xFFFFFFFFu) return -3;
    if (disk != 0) return -2;
    if (name_len == 0 || p + 46 + name_len + extra_len + comment_len > dir_end) return -5;
    if (uint64_t(local) + 30 > p || u32(buf + local) != 0x04034b50u) return -8;
    const uint8_t* l = buf + local;
    uint32_t l_flags = u16(l + 6);
    uint32_t l_packed = u32(l + 18);
    uint32_t l_size = u32(l + 22);
    uint32_t l_name = u16(l + 26);
    uint32_t l_extra = u16(l + 28);
    if (u16(l + 8) != method || (l_flags & 0x41) || l_name != name_len) return -8;
    if (uint64_t(local) + 30 + l_name + l_extra > p) return -8;
    for (uint32_t k = 0; k < name_len; ++k)
      if (l[30 + k] != c[46 + k]) return -8;
    uint64_t data = uint64_t(local) + 30 + l_name + l_extra;
    if (data + packed > p) return -8;
    if (method == 0 && packed != size) return -8;
    // A local header may leave its sizes zero when a data descriptor follows.
    if (!(l_flags & 8) && ((l_packed && l_packed != packed) || (l_size && l_size != size))) return -8;
    uint8_t* r = out + uint64_t(i) * 32;
    put32(r, uint32_t(p + 46));
    put32(r + 4, name_len);
    put32(r + 8, uint32_t(data));
    put32(r + 12, packed);
    put32(r + 16, size);
    put32(r + 20, crc);
    put32(r + 24, method);
    put32(r + 28, flags);
    p += 46 + name_len + extra_len + comment_len;
  }
  if (p != dir_end) return -5;
  return int32_t(total);
}

}  // extern "C"
