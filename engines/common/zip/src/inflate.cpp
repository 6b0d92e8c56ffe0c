// Deflate decompressor with two-level lookup tables (10 root bits). Bounds are
// checked on every read and write: damaged or hostile streams end with an
// error code, never outside the buffers. Freestanding like the compressor.
#include "kova/zip/deflate.h"

#include "deflate_tables.h"

namespace {

using namespace kova::zip::detail;

constexpr int kRootBits = 10;
// Sub-tables hold at most 2^(15-10) entries each, one per symbol at most.
constexpr int kLitTableSize = (1 << kRootBits) + 288 * (1 << (15 - kRootBits));
constexpr int kDistTableSize = (1 << kRootBits) + 32 * (1 << (15 - kRootBits));

// Entry: bits 0..15 symbol (or sub-table offset), 16..19 bits to drop,
// bit 20 sub-table link (then 21..24 the sub-table's index bits). 0 = no code.
constexpr uint32_t kLink = 1u << 20;

struct Work {
  uint32_t lit[kLitTableSize];
  uint32_t dist[kDistTableSize];
};

// Builds the decoding table for code lengths lens[0..n). Returns false for an
// over-subscribed set, or an incomplete one other than a single 1-bit code or
// no code at all (both of which deflate allows).
bool build_table(const uint8_t* lens, int n, uint32_t* table, int table_size) {
  uint16_t count[16] = {0};
  for (int i = 0; i < n; ++i) count[lens[i]]++;
  count[0] = 0;
  int used = 0;
  int left = 1;
  for (int l = 1; l <= 15; ++l) {
    left <<= 1;
    left -= count[l];
    if (left < 0) return false;
    used += count[l];
  }
  if (left > 0 && !(used == 0 || (used == 1 && count[1] == 1))) return false;

  uint16_t next[16];
  uint32_t code = 0;
  for (int l = 1; l <= 15; ++l) {
    code = (code + count[l - 1]) << 1;
    next[l] = uint16_t(code);
  }
  for (int i = 0; i < (1 << kRootBits); ++i) table[i] = 0;

  // Sub-table size per root prefix: the longest code sharing that prefix.
  uint8_t sub_bits[1 << kRootBits] = {0};
  uint16_t rev[288];
  for (int s = 0; s < n; ++s) {
    int l = lens[s];
    if (!l) continue;
    uint32_t c = next[l]++;
    rev[s] = reverse_bits(c, l);
    if (l > kRootBits) {
      uint32_t prefix = rev[s] & ((1u << kRootBits) - 1);
      if (l - kRootBits > sub_bits[prefix]) sub_bits[prefix] = uint8_t(l - kRootBits);
    }
  }
  int offset = 1 << kRootBits;
  for (int p = 0; p < (1 << kRootBits); ++p) {
    if (!sub_bits[p]) continue;
    int size = 1 << sub_bits[p];
    if (offset + size > table_size) return false;
    for (int i = 0; i < size; ++i) table[offset + i] = 0;
    table[p] = uint32_t(offset) | kLink | uint32_t(sub_bits[p]) << 21;
    offset += size;
  }
  for (int s = 0; s < n; ++s) {
    int l = lens[s];
    if (!l) continue;
    uint32_t r = rev[s];
    uint32_t entry = uint32_t(s) | uint32_t(l) << 16;
    if (l <= kRootBits) {
      for (uint32_t i = r; i < (1u << kRootBits); i += 1u << l) table[i] = entry;
    } else {
      uint32_t link = table[r & ((1u << kRootBits) - 1)];
      uint32_t base = link & 0xFFFF;
      uint32_t bits = (link >> 21) & 15;
      for (uint32_t i = r >> kRootBits; i < (1u << bits); i += 1u << (l - kRootBits))
        table[base + i] = entry;
    }
  }
  return true;
}

struct Bits {
  const uint8_t* in;
  size_t len;
  size_t pos;       // next byte to load
  uint64_t acc;
  uint32_t cnt;
  uint32_t fake;    // zero bytes loaded past the end

  void refill() {
    if (pos + 8 <= len && cnt <= 56) {
      uint64_t v;
      __builtin_memcpy(&v, in + pos, 8);
      uint32_t take = (63 - cnt) >> 3;
      acc |= (take == 8 ? v : v & ((uint64_t(1) << (take * 8)) - 1)) << cnt;
      pos += take;
      cnt += take * 8;
      return;
    }
    while (cnt <= 56) {
      uint64_t b = 0;
      if (pos < len) b = in[pos++];
      else ++fake;
      acc |= b << cnt;
      cnt += 8;
    }
  }
  // True once bits past the end of the input have been consumed.
  bool overrun() const { return __builtin_expect(fake != 0, 0) && uint64_t(cnt) < uint64_t(fake) * 8; }
  uint32_t peek(uint32_t n) const { return uint32_t(acc & ((uint64_t(1) << n) - 1)); }
  void drop(uint32_t n) {
    acc >>= n;
    cnt -= n;
  }
  uint32_t take(uint32_t n) {
    uint32_t v = peek(n);
    drop(n);
    return v;
  }
};

// Decodes one symbol; returns -1 for a bit pattern with no code. Needs 15 bits loaded.
inline int decode(Bits& b, const uint32_t* table) {
  uint32_t e = table[b.peek(kRootBits)];
  if (e & kLink) {
    uint32_t sub = (e >> 21) & 15;
    uint32_t idx = uint32_t(b.acc >> kRootBits) & ((1u << sub) - 1);
    e = table[(e & 0xFFFF) + idx];
  }
  uint32_t l = (e >> 16) & 15;
  if (l == 0) return -1;
  b.drop(l);
  return int(e & 0xFFFF);
}

}  // namespace

extern "C" size_t kova_inflate_work_size(void) { return sizeof(Work); }

extern "C" int kova_inflate(const void* src, size_t len, void* dst_v, size_t cap, size_t* out_len,
                            size_t* in_used, void* work_v) {
  Work& w = *static_cast<Work*>(work_v);
  uint8_t* dst = static_cast<uint8_t*>(dst_v);
  Bits b{static_cast<const uint8_t*>(src), len, 0, 0, 0, 0};
  size_t out = 0;
  bool last = false;
  while (!last) {
    b.refill();
    last = b.take(1);
    uint32_t type = b.take(2);
    if (b.overrun()) return KOVA_INFLATE_TRUNCATED;
    if (type == 0) {
      // Stored: skip to the byte boundary, then LEN and NLEN.
      b.drop(b.cnt & 7);
      b.refill();
      uint32_t n = b.take(16);
      uint32_t nn = b.take(16);
      if (b.overrun()) return KOVA_INFLATE_TRUNCATED;
      if ((n ^ 0xFFFF) != nn) return KOVA_INFLATE_BAD;
      // Whole bytes still in the accumulator come first.
      while (n > 0 && b.cnt >= 8) {
        if (out >= cap) return KOVA_INFLATE_FULL;
        dst[out++] = uint8_t(b.take(8));
        --n;
      }
      if (b.overrun()) return KOVA_INFLATE_TRUNCATED;
      if (n > 0) {
        if (b.pos + n > b.len) return KOVA_INFLATE_TRUNCATED;
        if (n > cap - out) return KOVA_INFLATE_FULL;
        __builtin_memcpy(dst + out, b.in + b.pos, n);
        b.pos += n;
        out += n;
      }
      continue;
    }
    if (type == 3) return KOVA_INFLATE_BAD;
    const uint32_t* lit = w.lit;
    const uint32_t* dist = w.dist;
    if (type == 1) {
      // The fixed distance code has 32 five-bit codes; 30 and 31 never occur.
      uint8_t fixed_dist[32];
      for (auto& l : fixed_dist) l = 5;
      if (!build_table(kFixedLitLenLengths, 288, w.lit, kLitTableSize) ||
          !build_table(fixed_dist, 32, w.dist, kDistTableSize))
        return KOVA_INFLATE_BAD;
    } else {
      b.refill();
      uint32_t hlit = b.take(5) + 257;
      uint32_t hdist = b.take(5) + 1;
      uint32_t hclen = b.take(4) + 4;
      if (hlit > 286 || hdist > 30) return KOVA_INFLATE_BAD;
      uint8_t cl_lens[19] = {0};
      for (uint32_t i = 0; i < hclen; ++i) {
        b.refill();
        cl_lens[kCodeLengthOrder[i]] = uint8_t(b.take(3));
      }
      if (b.overrun()) return KOVA_INFLATE_TRUNCATED;
      // The code-length code must be complete (a lone 1-bit code is tolerated as above).
      if (!build_table(cl_lens, 19, w.lit, kLitTableSize)) return KOVA_INFLATE_BAD;
      uint8_t lens[286 + 30];
      uint32_t total = hlit + hdist;
      uint32_t i = 0;
      while (i < total) {
        b.refill();
        int sym = decode(b, w.lit);
        if (b.overrun()) return KOVA_INFLATE_TRUNCATED;
        if (sym < 0) return KOVA_INFLATE_BAD;
        if (sym < 16) {
          lens[i++] = uint8_t(sym);
          continue;
        }
        uint32_t rep;
        uint8_t val = 0;
        if (sym == 16) {
          if (i == 0) return KOVA_INFLATE_BAD;
          val = lens[i - 1];
          rep = 3 + b.take(2);
        } else if (sym == 17) {
          rep = 3 + b.take(3);
        } else {
          rep = 11 + b.take(7);
        }
        if (b.overrun()) return KOVA_INFLATE_TRUNCATED;
        if (i + rep > total) return KOVA_INFLATE_BAD;
        while (rep--) lens[i++] = val;
      }
      if (lens[256] == 0) return KOVA_INFLATE_BAD;  // no end-of-block code
      if (!build_table(lens, int(hlit), w.lit, kLitTableSize) ||
          !build_table(lens + hlit, int(hdist), w.dist, kDistTableSize))
        return KOVA_INFLATE_BAD;
    }

    for (;;) {
      b.refill();
      int sym = decode(b, lit);
      if (sym < 0) return b.overrun() ? KOVA_INFLATE_TRUNCATED : KOVA_INFLATE_BAD;
      if (sym < 256) {
        // A refill leaves at least 56 bits: room for a second literal without one.
        if (out + 2 > cap) {
          if (b.overrun()) return KOVA_INFLATE_TRUNCATED;
          if (out >= cap) return KOVA_INFLATE_FULL;
          dst[out++] = uint8_t(sym);
          continue;
        }
        dst[out++] = uint8_t(sym);
        int next = decode(b, lit);
        if (next >= 0 && next < 256) {
          dst[out++] = uint8_t(next);
          if (b.overrun()) return KOVA_INFLATE_TRUNCATED;
          continue;
        }
        if (b.overrun()) return KOVA_INFLATE_TRUNCATED;
        if (next < 0) return KOVA_INFLATE_BAD;
        sym = next;
      }
      if (sym == 256) {
        if (b.overrun()) return KOVA_INFLATE_TRUNCATED;
        break;
      }
      sym -= 257;
      if (sym >= 29) return KOVA_INFLATE_BAD;
      uint32_t length = kLengthBase[sym] + b.take(kLengthExtra[sym]);
      b.refill();
      int dsym = decode(b, dist);
      if (dsym < 0) return b.overrun() ? KOVA_INFLATE_TRUNCATED : KOVA_INFLATE_BAD;
      if (dsym >= 30) return KOVA_INFLATE_BAD;
      uint32_t d = kDistBase[dsym] + b.take(kDistExtra[dsym]);
      if (b.overrun()) return KOVA_INFLATE_TRUNCATED;
      if (d > out) return KOVA_INFLATE_FAR;
      if (length > cap - out) return KOVA_INFLATE_FULL;
      uint8_t* to = dst + out;
      const uint8_t* from = to - d;
      if (d >= 8 && cap - out - length >= 8) {
        // Eight bytes at a time; may write up to 7 bytes past the match, still
        // inside the buffer, which later output overwrites.
        uint32_t k = 0;
        do {
          uint64_t v;
          __builtin_memcpy(&v, from + k, 8);
          __builtin_memcpy(to + k, &v, 8);
          k += 8;
        } while (k < length);
      } else {
        for (uint32_t k = 0; k < length; ++k) to[k] = from[k];
      }
      out += length;
    }
  }
  // Bytes of the stream: everything loaded minus whole bytes still unread.
  *out_len = out;
  *in_used = b.pos - (b.cnt >> 3) + b.fake;
  if (*in_used > len) *in_used = len;
  return KOVA_INFLATE_OK;
}
