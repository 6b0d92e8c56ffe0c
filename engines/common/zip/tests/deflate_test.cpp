// Our deflate against zlib in both directions, and the inflater's answers to
// damaged and truncated streams.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "kova/zip/deflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Negative window bits select raw deflate with a 32 KiB window and no zlib header or checksum, the
// form the inflater reads. The output is sized from deflateBound so that a single Z_FINISH call
// can complete.
Bytes zlib_raw_deflate(const Bytes& in, int level, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  Bytes out(deflateBound(&s, in.size()) + 16);
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = uInt(in.size());
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

bool zlib_raw_inflate(const Bytes& in, size_t expected, Bytes& out) {
  z_stream s{};
  if (inflateInit2(&s, -15) != Z_OK) return false;
  // One byte more than expected, so a stream that yields too much shows up as a size mismatch in
  // the caller, and an empty sample still has a real buffer.
  out.assign(expected + 1, 0);
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = uInt(in.size());
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  int rc = inflate(&s, Z_FINISH);
  out.resize(s.total_out);
  inflateEnd(&s);
  return rc == Z_STREAM_END;
}

Bytes text_of(size_t n, uint32_t seed) {
  // Spreadsheet-like XML: highly repetitive with varying numbers.
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    s += "<c r=\"B" + std::to_string(rng() % 100000) + "\" s=\"" + std::to_string(rng() % 7) + "\"><v>" +
         std::to_string(rng()) + "</v></c>";
  }
  // Cuts the last element wherever n falls, so the sample has exactly n bytes.
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

Bytes noise_of(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

Bytes far_repeats(size_t n) {
  // A block of noise repeated at distances right at the window's edge.
  Bytes base = noise_of(32768, 3);
  // The block length equals the largest distance deflate can express, so a repeat is reachable at
  // exactly 32768 and one byte less of window would miss it.
  Bytes b;
  while (b.size() < n) b.insert(b.end(), base.begin(), base.end());
  b.resize(n);
  return b;
}

struct Sample {
  const char* name;
  Bytes data;
};

// The sizes run from nothing to several hundred kilobytes, and the contents from one repeated byte
// to noise. The mixed sample changes character midway, so codes that suit its start fit the noise
// badly.
std::vector<Sample> samples() {
  return {
      {"empty", {}},
      {"one byte", {42}},
      {"two symbols", Bytes(1000, 'a')},
      {"long run", Bytes(300000, 0)},
      {"text 1k", text_of(1000, 1)},
      {"text 700k", text_of(700000, 2)},
      {"noise 100k", noise_of(100000, 4)},
      {"window edge", far_repeats(200000)},
      {"mixed", [] {
         Bytes b = text_of(50000, 5);
         Bytes n = noise_of(70000, 6);
         b.insert(b.end(), n.begin(), n.end());
         Bytes t = text_of(90000, 7);
         b.insert(b.end(), t.begin(), t.end());
         return b;
       }()},
  };
}

TEST(Deflate, ZlibInflatesOurStreamsAtEveryLevel) {
  for (const auto& s : samples()) {
    for (int level = 0; level <= 9; ++level) {
      Bytes packed = kova::zip::deflate(s.data.data(), s.data.size(), level);
      // The bound matters to callers that allocate by it, so it is checked at every level,
      // including 0.
      ASSERT_LE(packed.size(), kova_deflate_bound(s.data.size())) << s.name;
      Bytes back;
      ASSERT_TRUE(zlib_raw_inflate(packed, s.data.size(), back)) << s.name << " level " << level;
      ASSERT_EQ(back, s.data) << s.name << " level " << level;
    }
  }
}

TEST(Deflate, CompressesRepetitiveDataAndNeverGrowsMuch) {
  Bytes text = text_of(700000, 9);
  Bytes packed = kova::zip::deflate(text.data(), text.size(), 6);
  // Multiplying the packed size avoids the rounding of an integer division; the text must shrink
  // to less than a third.
  EXPECT_LT(packed.size() * 3, text.size());
  Bytes zeros(300000, 0);
  // 300,000 zeros need about 1,163 matches of 258 bytes, so 2000 bytes allow nearly 14 bits for
  // each.
  EXPECT_LT(kova::zip::deflate(zeros.data(), zeros.size(), 1).size(), 2000u);
  Bytes noise = noise_of(100000, 1);
  EXPECT_LE(kova::zip::deflate(noise.data(), noise.size(), 6).size(), noise.size() + 64);
}

// One byte below the bound must give 0, although this repetitive text would pack into far less:
// the refusal depends on the bound and not on the packed size.
TEST(Deflate, RefusesTooSmallOutput) {
  Bytes text = text_of(5000, 1);
  std::vector<uint64_t> work((kova_deflate_work_size() + 7) / 8);
  Bytes out(kova_deflate_bound(text.size()) - 1);
  EXPECT_EQ(kova_deflate(text.data(), text.size(), out.data(), out.size(), 6, work.data()), 0u);
}

TEST(Inflate, ReadsZlibStreamsOfEveryKind) {
  // Together with the levels these cover different block kinds: level 0 gives stored blocks,
  // Z_FIXED avoids dynamic codes, Z_HUFFMAN_ONLY emits no matches and Z_RLE limits them to
  // distance 1.
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED};
  for (const auto& s : samples()) {
    for (int level : {0, 1, 6, 9}) {
      for (int strategy : strategies) {
        Bytes packed = zlib_raw_deflate(s.data, level, strategy);
        Bytes back;
        std::string err;
        // The limit of 16 MiB is far above the largest sample, so it cannot cause a failure here.
        ASSERT_TRUE(kova::zip::inflate(packed.data(), packed.size(), back, 1 << 24, &err))
            << s.name << " level " << level << " strategy " << strategy << ": " << err;
        ASSERT_EQ(back, s.data) << s.name;
        ASSERT_TRUE(kova::zip::inflate_exact(packed.data(), packed.size(), s.data.size(), back, &err)) << err;
      }
    }
  }
}

TEST(Inflate, ReportsWhereTheStreamEnds) {
  Bytes data = text_of(20000, 3);
  Bytes packed = zlib_raw_deflate(data, 6);
  Bytes with_tail = packed;
  // The inflater loads up to 8 bytes at once and may have read into this tail when the stream
  // ends. Whole unread bytes must be given back, or used would exceed packed.size().
  with_tail.insert(with_tail.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  std::vector<uint64_t> work((kova_inflate_work_size() + 7) / 8);
  Bytes out(data.size());
  size_t got = 0, used = 0;
  ASSERT_EQ(kova_inflate(with_tail.data(), with_tail.size(), out.data(), out.size(), &got, &used, work.data()),
            KOVA_INFLATE_OK);
  EXPECT_EQ(got, data.size());
  EXPECT_EQ(used, packed.size());
}

TEST(Inflate, EveryTruncationFails) {
  Bytes data = text_of(3000, 8);
  for (int level : {0, 1, 9}) {
    Bytes packed = zlib_raw_deflate(data, level);
    std::vector<uint64_t> work((kova_inflate_work_size() + 7) / 8);
    Bytes out(data.size());
    // Starts with no input and stops one byte short of the full stream. The inflater feeds zero
    // bits past the end, so each cut must be noticed and not decoded as data. The output has full
    // size, so KOVA_INFLATE_FULL would be a wrong answer.
    for (size_t cut = 0; cut < packed.size(); ++cut) {
      size_t got = 0, used = 0;
      int rc = kova_inflate(packed.data(), cut, out.data(), out.size(), &got, &used, work.data());
      ASSERT_TRUE(rc == KOVA_INFLATE_TRUNCATED || rc == KOVA_INFLATE_BAD) << "cut " << cut << " rc " << rc;
    }
  }
}

// Writes deflate bit fields: values LSB first, Huffman codes MSB first.
struct BitSink {
  Bytes bytes;
  // Counts bits over the whole stream; used % 8 is the next free position in the last byte.
  int used = 0;
  // The two writers differ in order: put(1, 2) emits 1 then 0, while code(1, 5) emits four zeros
  // and then 1.
  void put(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bit((v >> i) & 1);
  }
  void code(uint32_t c, int n) {
    for (int i = n - 1; i >= 0; --i) bit((c >> i) & 1);
  }
  // b must be 0 or 1. A fresh zero byte is added at each multiple of eight, so unused high bits at
  // the end stay zero.
  void bit(uint32_t b) {
    if (used % 8 == 0) bytes.push_back(0);
    bytes.back() |= uint8_t(b << (used % 8));
    ++used;
  }
};

// A final block with fixed codes: one literal gives one byte of output, then a match asks for
// distance 2. As 2 > 1 the inflater stops with KOVA_INFLATE_FAR before it reaches the end code.
Bytes fixed_block_far_distance() {
  BitSink s;
  s.put(1, 1);
  s.put(1, 2);
  s.code(0x30 + 'a', 8);  // literal
  s.code(1, 7);           // length 3
  s.code(1, 5);           // distance 2, one byte back is all there is
  s.code(0, 7);           // end of block
  return s.bytes;
}

Bytes dynamic_oversubscribed() {
  BitSink s;
  s.put(1, 1);
  s.put(2, 2);
  s.put(0, 5);
  s.put(0, 5);
  // 15 + 4 = 19, so all the code-length codes are present. One bit has room for two codes, and
  // build_table gets 2 - 19 = -17 and refuses the set.
  s.put(15, 4);
  for (int i = 0; i < 19; ++i) s.put(1, 3);  // 19 one-bit codes
  return s.bytes;
}

Bytes dynamic_without_end_code() {
  BitSink s;
  s.put(1, 1);
  s.put(2, 2);
  s.put(0, 5);   // 257 literal/length codes
  s.put(0, 5);   // 1 distance code
  // The count field is stored less 4, so 0 is the smallest and reaches just the first four symbols
  // of the fixed order.
  s.put(0, 4);   // 4 code-length codes: 16, 17, 18, 0
  s.put(0, 3);
  s.put(1, 3);   // 17: run of zeros
  s.put(1, 3);   // 18: long run of zeros
  s.put(0, 3);   // 0: unused
  // Code-length codes: 17 -> '0', 18 -> '1'. 258 zeros: 138 + 120.
  s.code(1, 1);
  // Symbol 18 stores its run less 11: 127 means 138 zeros, and 109 below means 120. The total of
  // 258 matches 257 + 1 exactly, so the lengths themselves are accepted and the zero length of
  // symbol 256 is what fails.
  s.put(127, 7);
  s.code(1, 1);
  s.put(109, 7);
  return s.bytes;
}

TEST(Inflate, RejectsDamagedStreams) {
  struct Case {
    const char* name;
    Bytes stream;
    int want;
  };
  // Each stream has one fault, so the expected code identifies the check that caught it. In the
  // stored cases the second length must be the complement of the first: 5 pairs with 0xFFFA, so
  // the cut stream passes that check and fails on its missing data.
  const Case cases[] = {
      {"block type 3", {0x07, 0x00}, KOVA_INFLATE_BAD},
      {"stored length check", {0x01, 0x05, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e'}, KOVA_INFLATE_BAD},
      {"stored data cut", {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a', 'b'}, KOVA_INFLATE_TRUNCATED},
      {"distance before start", fixed_block_far_distance(), KOVA_INFLATE_FAR},
      {"over-subscribed lengths", dynamic_oversubscribed(), KOVA_INFLATE_BAD},
      {"no end-of-block code", dynamic_without_end_code(), KOVA_INFLATE_BAD},
      {"empty input", {}, KOVA_INFLATE_TRUNCATED},
  };
  std::vector<uint64_t> work((kova_inflate_work_size() + 7) / 8);
  for (const auto& c : cases) {
    // Larger than any output these streams can produce before failing, so a full buffer cannot
    // hide the expected code.
    Bytes out(64);
    size_t got = 0, used = 0;
    EXPECT_EQ(kova_inflate(c.stream.data(), c.stream.size(), out.data(), out.size(), &got, &used, work.data()),
              c.want)
        << c.name;
  }
}

// Probes both sides of the limit: one byte under the real size fails and the exact size passes.
// inflate_exact must refuse a declared size that is one too large as well as one too small.
TEST(Inflate, StopsAtTheOutputLimit) {
  Bytes zeros(1 << 20, 0);
  Bytes packed = kova::zip::deflate(zeros.data(), zeros.size(), 9);
  Bytes out;
  std::string err;
  EXPECT_FALSE(kova::zip::inflate(packed.data(), packed.size(), out, (1 << 20) - 1, &err));
  EXPECT_NE(err.find("limit"), std::string::npos);
  EXPECT_TRUE(kova::zip::inflate(packed.data(), packed.size(), out, 1 << 20, &err));
  EXPECT_FALSE(kova::zip::inflate_exact(packed.data(), packed.size(), (1 << 20) + 1, out, &err));
  EXPECT_FALSE(kova::zip::inflate_exact(packed.data(), packed.size(), (1 << 20) - 1, out, &err));
}

}  // namespace
