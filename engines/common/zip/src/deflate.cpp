// Deflate compressor: hash-chain LZ77 (greedy at low levels, one-step lazy
// above) and per-block choice of dynamic Huffman, fixed Huffman or stored.
// Freestanding: no library calls beyond the compiler's memcpy/memset builtins.
#include "kova/zip/deflate.h"

#include "deflate_tables.h"

namespace {

using namespace kova::zip::detail;

constexpr uint32_t kWindow = 32768;
constexpr uint32_t kWindowMask = kWindow - 1;
constexpr int kHashBits = 15;
constexpr uint32_t kHashSize = 1u << kHashBits;
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMaxMatch = 258;
constexpr uint32_t kBlockSymbols = 1u << 15;
// A stored block carries its length in 16 bits, so longer runs are split.
constexpr uint32_t kStoredChunk = 65535;

struct Params {
  uint32_t max_chain;
  uint32_t nice;        // stop searching at a match this long
  uint32_t lazy;        // try the next position when the match is shorter (0: greedy)
  uint32_t max_insert;  // index every position of matches up to this length
};

// Indexed by level. Row 0 is never read because kova_deflate returns early for level 0. Levels 1
// to 3 are greedy; from level 4 on, max_insert equals kMaxMatch, so every matched position gets
// indexed.
constexpr Params kLevels[10] = {
    {0, 0, 0, 0},         {4, 16, 0, 8},        {8, 32, 0, 16},      {16, 64, 0, 32},
    {16, 32, 8, 258},     {32, 64, 16, 258},    {64, 128, 32, 258},  {128, 258, 64, 258},
    {512, 258, 258, 258}, {2048, 258, 258, 258}};

// head and prev form one linked chain per hash, newest position first. prev is a ring indexed by
// position modulo kWindow, so a new position overwrites the one exactly 32768 bytes before it.
struct Work {
  uint32_t head[kHashSize];  // position + 1 of the newest string with this hash, 0 for none
  uint32_t prev[kWindow];    // position + 1 of the previous string with the same hash
  uint16_t lit_len[kBlockSymbols];  // literal byte, or match length when dist != 0
  // 0 marks a literal; the largest distance, 32768, still fits in 16 bits.
  uint16_t dist[kBlockSymbols];
  uint32_t lfreq[kLitLenCodes];
  uint32_t dfreq[kDistCodes];
};

struct BitWriter {
  uint8_t* out;
  size_t pos;
  uint64_t acc;
  uint32_t cnt;

  // bits must have nothing set above bit n. Fewer than 32 bits are pending between calls, so up to
  // 32 more fit in acc. With 30 pending, adding 5 writes four bytes and leaves 3.
  void put(uint32_t bits, uint32_t n) {
    acc |= uint64_t(bits) << cnt;
    cnt += n;
    if (cnt >= 32) {
      out[pos] = uint8_t(acc);
      out[pos + 1] = uint8_t(acc >> 8);
      out[pos + 2] = uint8_t(acc >> 16);
      out[pos + 3] = uint8_t(acc >> 24);
      pos += 4;
      acc >>= 32;
      cnt -= 32;
    }
  }
  // Pads the last partial byte with zero bits: 11 pending bits become two bytes. Code that writes
  // to out directly must call this first, or the pending bits would land after its bytes.
  void align() {
    while (cnt > 0) {
      out[pos++] = uint8_t(acc);
      acc >>= 8;
      cnt = cnt > 8 ? cnt - 8 : 0;
    }
    acc = 0;
  }
};

// ---- Huffman code lengths ------------------------------------------------------------

// Sorts idx[0..n) by (freq, symbol) ascending; n is at most 286.
void sort_by_freq(uint16_t* idx, int n, const uint32_t* freq) {
  for (int i = 1; i < n; ++i) {
    uint16_t v = idx[i];
    int j = i - 1;
    while (j >= 0 && (freq[idx[j]] > freq[v] || (freq[idx[j]] == freq[v] && idx[j] > v))) {
      idx[j + 1] = idx[j];
      --j;
    }
    idx[j + 1] = v;
  }
}

// Length-limited Huffman code lengths. The result is always a complete code
// with at least two symbols when any symbol is used, which every inflater accepts.
void build_lengths(const uint32_t* freq_in, int n, int max_len, uint8_t* lens) {
  // A local copy, so the dummy frequency added below for a lone symbol does not reach the caller's
  // counts or its size estimates.
  uint32_t freq[kLitLenCodes];
  uint16_t leaves[kLitLenCodes];
  int count = 0;
  for (int i = 0; i < n; ++i) {
    freq[i] = freq_in[i];
    lens[i] = 0;
    if (freq[i]) leaves[count++] = uint16_t(i);
  }
  if (count == 0) return;
  if (count == 1) {
    int other = leaves[0] == 0 ? 1 : 0;
    freq[other] = 1;
    leaves[count++] = uint16_t(other);
  }
  sort_by_freq(leaves, count, freq);

  // Two-queue Huffman: leaves in order, internal nodes made in non-decreasing weight.
  uint32_t weight[2 * kLitLenCodes];
  int16_t parent[2 * kLitLenCodes];
  for (int i = 0; i < count; ++i) weight[i] = freq[leaves[i]];
  int next_leaf = 0, next_node = count, made = count;
  // Takes the lighter front of the two queues, preferring a leaf on a tie, which keeps the tree
  // shallow. Weights 1, 1, 2, 4 produce nodes of 2, 4 and 8, and so lengths 3, 3, 2, 1.
  auto take = [&]() {
    if (next_leaf < count && (next_node >= made || weight[next_leaf] <= weight[next_node]))
      return next_leaf++;
    return next_node++;
  };
  while (made < 2 * count - 1) {
    int a = take();
    int b = take();
    weight[made] = weight[a] + weight[b];
    parent[a] = int16_t(made);
    parent[b] = int16_t(made);
    ++made;
  }
  // Depths, root first: every node's parent was made after it.
  uint8_t depth[2 * kLitLenCodes];
  depth[made - 1] = 0;
  for (int i = made - 2; i >= 0; --i) {
    int d = depth[parent[i]] + 1;
    depth[i] = uint8_t(d > 255 ? 255 : d);
  }

  uint32_t bl_count[16] = {0};
  for (int i = 0; i < count; ++i) bl_count[depth[i] > max_len ? max_len : depth[i]]++;

  // Restore the Kraft equality after clamping: lengthen the longest codes that
  // are still short until the sum fits, then shorten the longest until it is full.
  const uint32_t full = 1u << max_len;
  uint32_t kraft = 0;
  // Counts code space in units of the longest code: a code of length l takes 2^(max_len - l) of
  // the 2^max_len units. Clamping depths can push the sum above full, which no prefix code can
  // satisfy.
  for (int l = 1; l <= max_len; ++l) kraft += bl_count[l] << (max_len - l);
  while (kraft > full) {
    // Starts below max_len because codes already at the limit cannot grow. With max_len 7, moving
    // a code from length 6 to 7 cuts its share from 2 units to 1.
    int l = max_len - 1;
    while (bl_count[l] == 0) --l;
    bl_count[l]--;
    bl_count[l + 1]++;
    kraft -= 1u << (max_len - l - 1);
  }
  while (kraft < full) {
    int l = max_len;
    while (bl_count[l] == 0) --l;
    if (kraft + (1u << (max_len - l)) > full) break;  // cannot happen; guards the loop
    bl_count[l]--;
    bl_count[l - 1]++;
    kraft += 1u << (max_len - l);
  }

  // Longest codes to the rarest symbols.
  int k = 0;
  // leaves is sorted by rising frequency, so handing out lengths from max_len downwards gives
  // frequent symbols the short codes.
  for (int l = max_len; l >= 1; --l)
    for (uint32_t c = 0; c < bl_count[l]; ++c) lens[leaves[k++]] = uint8_t(l);
}

// Canonical codes, bit-reversed for LSB-first output.
void build_codes(const uint8_t* lens, int n, uint16_t* codes) {
  uint16_t bl_count[16] = {0};
  for (int i = 0; i < n; ++i) bl_count[lens[i]]++;
  // Symbols of length 0 have no code; counting them would shift the first code of every length.
  bl_count[0] = 0;
  uint16_t next[16];
  uint32_t code = 0;
  for (int l = 1; l < 16; ++l) {
    code = (code + bl_count[l - 1]) << 1;
    next[l] = uint16_t(code);
  }
  for (int i = 0; i < n; ++i) {
    int l = lens[i];
    if (!l) {
      codes[i] = 0;
      continue;
    }
    uint32_t c = next[l]++;
    uint32_t r = 0;
    for (int b = 0; b < l; ++b) r |= ((c >> b) & 1u) << (l - 1 - b);
    codes[i] = uint16_t(r);
  }
}

// ---- Block writing ---------------------------------------------------------------------

struct Header {
  int hlit, hdist, hclen;
  uint8_t rle_sym[kLitLenCodes + kDistCodes];
  uint8_t rle_extra[kLitLenCodes + kDistCodes];
  int rle_n;
  uint8_t cl_lens[19];
  uint16_t cl_codes[19];
};

void plan_header(const uint8_t* llens, const uint8_t* dlens, Header& h) {
  // Trailing zero lengths are not sent. The floors of 257 and 1 here, and 4 for hclen, match the
  // offsets subtracted when flush_block writes these counts.
  h.hlit = kLitLenCodes;
  while (h.hlit > 257 && llens[h.hlit - 1] == 0) --h.hlit;
  h.hdist = kDistCodes;
  while (h.hdist > 1 && dlens[h.hdist - 1] == 0) --h.hdist;
  uint8_t all[kLitLenCodes + kDistCodes];
  // Literal and distance lengths are joined into one sequence, so a run may cross from the first
  // table into the second.
  int total = h.hlit + h.hdist;
  for (int i = 0; i < h.hlit; ++i) all[i] = llens[i];
  for (int i = 0; i < h.hdist; ++i) all[h.hlit + i] = dlens[i];

  uint32_t cl_freq[19] = {0};
  h.rle_n = 0;
  auto emit = [&](int sym, int extra) {
    h.rle_sym[h.rle_n] = uint8_t(sym);
    h.rle_extra[h.rle_n++] = uint8_t(extra);
    cl_freq[sym]++;
  };
  for (int i = 0; i < total;) {
    int v = all[i];
    int run = 1;
    while (i + run < total && all[i + run] == v) ++run;
    if (v == 0) {
      int left = run;
      // Symbol 18 covers 11 to 138 zeros and 17 covers 3 to 10. A run of 150 becomes 138 (extra
      // 127) plus 12 (extra 1).
      while (left >= 11) {
        int r = left > 138 ? 138 : left;
        emit(18, r - 11);
        left -= r;
      }
      if (left >= 3) {
        emit(17, left - 3);
        left = 0;
      }
      while (left-- > 0) emit(0, 0);
    } else {
      // Symbol 16 repeats the previous length, so the value itself must go out first. Nine equal
      // lengths become the value, a repeat of 6 and two single values.
      emit(v, 0);
      int left = run - 1;
      while (left >= 3) {
        int r = left > 6 ? 6 : left;
        emit(16, r - 3);
        left -= r;
      }
      while (left-- > 0) emit(v, 0);
    }
    i += run;
  }
  // The limit is 7 because each of these lengths is written in 3 bits.
  build_lengths(cl_freq, 19, 7, h.cl_lens);
  build_codes(h.cl_lens, 19, h.cl_codes);
  h.hclen = 19;
  while (h.hclen > 4 && h.cl_lens[kCodeLengthOrder[h.hclen - 1]] == 0) --h.hclen;
}

// Must count exactly what flush_block writes after the 3 block bits, including the 2, 3 or 7 extra
// bits of symbols 16, 17 and 18.
uint64_t header_bits(const Header& h) {
  uint64_t bits = 5 + 5 + 4 + 3 * uint64_t(h.hclen);
  for (int i = 0; i < h.rle_n; ++i) {
    int s = h.rle_sym[i];
    bits += h.cl_lens[s] + (s == 16 ? 2 : s == 17 ? 3 : s == 18 ? 7 : 0);
  }
  return bits;
}

// Includes the end-of-block symbol only because flush_block sets its frequency to 1 beforehand.
uint64_t data_bits(const Work& w, const uint8_t* llens, const uint8_t* dlens) {
  uint64_t bits = 0;
  for (int i = 0; i < kLitLenCodes; ++i)
    bits += uint64_t(w.lfreq[i]) * (llens[i] + (i >= 257 ? kLengthExtra[i - 257] : 0));
  for (int i = 0; i < kDistCodes; ++i) bits += uint64_t(w.dfreq[i]) * (dlens[i] + kDistExtra[i]);
  return bits;
}

void write_symbols(BitWriter& bw, const Work& w, uint32_t nsym, const uint8_t* llens,
                   const uint16_t* lcodes, const uint8_t* dlens, const uint16_t* dcodes) {
  for (uint32_t k = 0; k < nsym; ++k) {
    uint32_t d = w.dist[k];
    if (d == 0) {
      uint32_t lit = w.lit_len[k];
      bw.put(lcodes[lit], llens[lit]);
      continue;
    }
    uint32_t len = w.lit_len[k];
    uint32_t lc = kLengthCode[len - kMinMatch];
    uint32_t sym = 257 + lc;
    bw.put(lcodes[sym], llens[sym]);
    if (kLengthExtra[lc]) bw.put(len - kLengthBase[lc], kLengthExtra[lc]);
    uint32_t dc = dist_code(d);
    bw.put(dcodes[dc], dlens[dc]);
    if (kDistExtra[dc]) bw.put(d - kDistBase[dc], kDistExtra[dc]);
  }
  bw.put(lcodes[256], llens[256]);
}

void write_stored(BitWriter& bw, const uint8_t* src, size_t start, size_t end, bool last) {
  // The loop below would write nothing for an empty range, yet a stream still needs a final block,
  // so a block of length 0 is written.
  if (start == end) {
    bw.put(last ? 1 : 0, 3);
    bw.align();
    bw.out[bw.pos++] = 0;
    bw.out[bw.pos++] = 0;
    bw.out[bw.pos++] = 0xFF;
    bw.out[bw.pos++] = 0xFF;
    return;
  }
  while (start < end) {
    size_t n = end - start > kStoredChunk ? kStoredChunk : end - start;
    bool final_chunk = last && start + n == end;
    bw.put(final_chunk ? 1 : 0, 3);
    bw.align();
    bw.out[bw.pos++] = uint8_t(n);
    bw.out[bw.pos++] = uint8_t(n >> 8);
    // The length is followed by its complement: 5 bytes of data give 05 00 FA FF.
    bw.out[bw.pos++] = uint8_t(~n);
    bw.out[bw.pos++] = uint8_t(~n >> 8);
    __builtin_memcpy(bw.out + bw.pos, src + start, n);
    bw.pos += n;
    start += n;
  }
}

// Ends a block: src[start..end) must be exactly the bytes that the nsym buffered symbols stand
// for, since the stored form copies them instead of the symbols. The three forms are priced in
// bits and the cheapest wins, with ties going to stored, then fixed.
void flush_block(BitWriter& bw, Work& w, uint32_t nsym, const uint8_t* src, size_t start,
                 size_t end, bool last) {
  w.lfreq[256] = 1;
  uint8_t llens[kLitLenCodes], dlens[kDistCodes];
  build_lengths(w.lfreq, kLitLenCodes, 15, llens);
  build_lengths(w.dfreq, kDistCodes, 15, dlens);
  Header h;
  plan_header(llens, dlens, h);
  uint64_t dyn = 3 + header_bits(h) + data_bits(w, llens, dlens);
  uint64_t fixed = 3 + data_bits(w, kFixedLitLenLengths, kFixedDistLengths);
  uint64_t chunks = (end - start + kStoredChunk - 1) / kStoredChunk;
  if (chunks == 0) chunks = 1;
  // Each chunk is charged 3 block bits, the worst case of 7 padding bits and 32 bits of length
  // fields.
  uint64_t stored = 8 * uint64_t(end - start) + chunks * (3 + 7 + 32);

  if (stored <= dyn && stored <= fixed) {
    write_stored(bw, src, start, end, last);
  } else if (fixed <= dyn) {
    // The lowest bit marks the last block and the next two hold the type: 1 for fixed here, 2 for
    // dynamic below.
    bw.put(last ? 3 : 2, 3);
    write_symbols(bw, w, nsym, kFixedLitLenLengths, kFixedLitLenCodes, kFixedDistLengths,
                  kFixedDistCodes);
  } else {
    uint16_t lcodes[kLitLenCodes], dcodes[kDistCodes];
    build_codes(llens, kLitLenCodes, lcodes);
    build_codes(dlens, kDistCodes, dcodes);
    bw.put(last ? 5 : 4, 3);
    bw.put(uint32_t(h.hlit - 257), 5);
    bw.put(uint32_t(h.hdist - 1), 5);
    bw.put(uint32_t(h.hclen - 4), 4);
    for (int i = 0; i < h.hclen; ++i) bw.put(h.cl_lens[kCodeLengthOrder[i]], 3);
    for (int i = 0; i < h.rle_n; ++i) {
      int s = h.rle_sym[i];
      bw.put(h.cl_codes[s], h.cl_lens[s]);
      if (s == 16) bw.put(h.rle_extra[i], 2);
      else if (s == 17) bw.put(h.rle_extra[i], 3);
      else if (s == 18) bw.put(h.rle_extra[i], 7);
    }
    write_symbols(bw, w, nsym, llens, lcodes, dlens, dcodes);
  }
  // Only the counts restart; the hash chains stay, so matches in the next block can reach back
  // into this one.
  __builtin_memset(w.lfreq, 0, sizeof w.lfreq);
  __builtin_memset(w.dfreq, 0, sizeof w.dfreq);
}

// ---- Matching ----------------------------------------------------------------------------

inline uint32_t hash3(const uint8_t* p) {
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  return (v * 0x9E3779B1u) >> (32 - kHashBits);
}

inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  __builtin_memcpy(&v, p, 8);
  return v;
}

inline uint32_t match_length(const uint8_t* a, const uint8_t* b, uint32_t max) {
  uint32_t n = 0;
  while (n + 8 <= max) {
    uint64_t x = load64(a + n) ^ load64(b + n);
    // With little-endian loads the lowest differing bit lies in the first differing byte: bit 19
    // means that 2 more bytes match.
    if (x) return n + uint32_t(__builtin_ctzll(x) >> 3);
    n += 8;
  }
  while (n < max && a[n] == b[n]) ++n;
  return n;
}

struct Match {
  uint32_t len;
  uint32_t dist;
};

struct Matcher {
  Work& w;
  const uint8_t* src;
  size_t n;
  const Params& p;

  // Call once per position, in rising order, because find relies on chains running strictly
  // backwards. The stored pos + 1 keeps 0 free to mean an empty chain.
  void insert(size_t pos) {
    if (pos + kMinMatch > n) return;
    uint32_t h = hash3(src + pos);
    w.prev[pos & kWindowMask] = w.head[h];
    w.head[h] = uint32_t(pos + 1);
  }

  // Indexes pos and returns the longest earlier match within the window.
  Match find(size_t pos) {
    Match best{0, 0};
    if (pos + kMinMatch > n) return best;
    uint32_t h = hash3(src + pos);
    uint32_t cand = w.head[h];
    w.prev[pos & kWindowMask] = cand;
    w.head[h] = uint32_t(pos + 1);
    uint32_t max = n - pos > kMaxMatch ? kMaxMatch : uint32_t(n - pos);
    uint32_t chain = p.max_chain;
    // Starting at 2 means that only matches of 3 or more bytes replace the empty result.
    uint32_t best_len = kMinMatch - 1;
    const uint8_t* cur = src + pos;
    size_t last = pos;
    while (cand != 0 && chain-- > 0) {
      size_t c = cand - 1;
      // A chain must keep moving backwards. At distance 32768 the candidate shares its ring slot
      // with pos, so following it leads back to the newest candidate, and the first test ends the
      // walk.
      if (c >= last || pos - c > kWindow) break;
      last = c;
      const uint8_t* m = src + c;
      // Tests the byte just past the best length first, as a candidate differing there cannot be
      // longer. best_len stays below max because a match of length max ends the search, so the
      // read stays in the input.
      if (m[best_len] == cur[best_len] && m[0] == cur[0] && m[1] == cur[1]) {
        uint32_t len = match_length(m, cur, max);
        if (len > best_len) {
          best_len = len;
          best.len = len;
          best.dist = uint32_t(pos - c);
          if (len >= p.nice || len == max) break;
        }
      }
      cand = w.prev[c & kWindowMask];
    }
    return best;
  }
};

}  // namespace

extern "C" size_t kova_deflate_work_size(void) { return sizeof(Work); }

extern "C" size_t kova_deflate_bound(size_t len) {
  // Every block costs at most its stored form (5 bytes per 64 KiB chunk), and
  // every block but the last covers nearly kBlockSymbols input bytes.
  return len + 5 * (len / kStoredChunk + len / (kBlockSymbols / 2) + 2) + 16;
}

extern "C" size_t kova_deflate(const void* src_v, size_t n, void* dst, size_t cap, int level,
                               void* work) {
  // The length limit keeps pos + 1 within 32 bits in the hash tables.
  if (cap < kova_deflate_bound(n) || n > 0xFFFFFFF0u) return 0;
  const uint8_t* src = static_cast<const uint8_t*>(src_v);
  BitWriter bw{static_cast<uint8_t*>(dst), 0, 0, 0};
  if (level <= 0 || n == 0) {
    write_stored(bw, src, 0, n, true);
    bw.align();
    return bw.pos;
  }
  if (level > 9) level = 9;
  Work& w = *static_cast<Work*>(work);
  // prev needs no clearing: its slots are reached only through positions that this call has
  // indexed.
  __builtin_memset(w.head, 0, sizeof w.head);
  __builtin_memset(w.lfreq, 0, sizeof w.lfreq);
  __builtin_memset(w.dfreq, 0, sizeof w.dfreq);
  const Params& p = kLevels[level];
  Matcher m{w, src, n, p};

  uint32_t nsym = 0;
  size_t block_start = 0;
  auto lit = [&](size_t pos) {
    w.lit_len[nsym] = src[pos];
    w.dist[nsym++] = 0;
    w.lfreq[src[pos]]++;
  };
  auto match = [&](Match mt) {
    w.lit_len[nsym] = uint16_t(mt.len);
    w.dist[nsym++] = uint16_t(mt.dist);
    w.lfreq[257 + kLengthCode[mt.len - kMinMatch]]++;
    w.dfreq[dist_code(mt.dist)]++;
  };

  size_t i = 0;
  Match cur = m.find(0);
  while (i < n) {
    // Each pass adds at most one symbol, so the arrays cannot overflow. cur starts at i and has
    // not been emitted yet, so it carries over into the new block.
    if (nsym >= kBlockSymbols - 2) {
      flush_block(bw, w, nsym, src, block_start, i, false);
      nsym = 0;
      block_start = i;
    }
    if (cur.len < kMinMatch) {
      lit(i);
      ++i;
      cur = m.find(i);
      continue;
    }
    // Looks one byte ahead before accepting a short match. If the next position has a longer one,
    // src[i] goes out as a literal and the longer match becomes the new candidate, to be tested in
    // the same way.
    if (p.lazy && cur.len < p.lazy && i + 1 < n) {
      Match next = m.find(i + 1);
      if (next.len > cur.len) {
        lit(i);
        ++i;
        cur = next;
        continue;
      }
      match(cur);
      size_t end = i + cur.len;
      // Starts at i + 2 because both find calls have already indexed i and i + 1.
      for (size_t k = i + 2; k < end; ++k) m.insert(k);
      i = end;
    } else {
      match(cur);
      size_t end = i + cur.len;
      // Level 1 leaves the inside of a 20-byte match out of the index, as 20 exceeds its limit of
      // 8; later searches cannot refer to those positions.
      if (cur.len <= p.max_insert)
        for (size_t k = i + 1; k < end; ++k) m.insert(k);
      i = end;
    }
    cur = m.find(i);
  }
  flush_block(bw, w, nsym, src, block_start, n, true);
  bw.align();
  return bw.pos;
}
