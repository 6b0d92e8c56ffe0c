/*
 * Checks the CRC against published values and against a slow bitwise reference. Generated noise
 * with fixed seeds drives the comparisons over short unaligned ranges, a large buffer and streams
 * cut into pieces, so that failures repeat exactly.
 */
#include "kova/common/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One bit at a time straight from the polynomial; shares nothing with the tables.
uint32_t bitwise_crc32(const unsigned char* p, size_t n, uint32_t prev = 0) {
  uint32_t c = ~prev;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

// A xorshift generator, so the seed must not be 0: zero would stay zero and give constant bytes.
std::vector<unsigned char> noise(size_t n, uint32_t seed) {
  std::vector<unsigned char> out(n);
  uint32_t x = seed;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<unsigned char>(x >> 24);
  }
  return out;
}

// The input is a std::string so that its size counts NUL bytes, which the case of 32 zero bytes
// needs.
struct CheckValue {
  std::string input;
  uint32_t crc;
};

TEST(Crc32, KnownCheckValues) {
  const CheckValue cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"abc", 0x352441C2u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string(32, '\0'), 0x190A55ADu},
      {std::string(32, '\xff'), 0xFF6CAB0Bu},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kova::crc32(c.input.data(), c.input.size()), c.crc) << '"' << c.input << '"';
  }
}

// The inversions on entry and exit cancel out when no byte is processed, and the null pointer is
// never read.
TEST(Crc32, EmptyInputLeavesStateUnchanged) {
  for (uint32_t prev : {0u, 1u, 0xCBF43926u, 0xFFFFFFFFu}) {
    EXPECT_EQ(kova_crc32(nullptr, 0, prev), prev);
  }
}

// Covers the 8-byte main loop, the byte tail, and unaligned starts.
TEST(Crc32, MatchesBitwiseReferenceAtEveryOffsetAndShortLength) {
  const auto data = noise(128, 0x9E3779B9u);
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t len = 0; len + offset <= 80; ++len) {
      const unsigned char* p = data.data() + offset;
      ASSERT_EQ(kova_crc32(p, len, 0), bitwise_crc32(p, len)) << "offset " << offset << " len " << len;
    }
  }
}

TEST(Crc32, MatchesBitwiseReferenceOnLargeBuffer) {
  // Skipping 3 bytes leaves 2^20 + 10, so the run starts off alignment and ends with a 2-byte
  // tail.
  const auto data = noise((1u << 20) + 13, 12345u);
  EXPECT_EQ(kova_crc32(data.data() + 3, data.size() - 3, 0),
            bitwise_crc32(data.data() + 3, data.size() - 3));
}

TEST(Crc32, StreamingInPiecesEqualsOneShot) {
  const auto small = noise(40, 7u);
  const uint32_t small_whole = kova_crc32(small.data(), small.size(), 0);
  // Both ends are included, so an empty first or second piece is covered too.
  for (size_t split = 0; split <= small.size(); ++split) {
    uint32_t c = kova_crc32(small.data(), split, 0);
    c = kova_crc32(small.data() + split, small.size() - split, c);
    ASSERT_EQ(c, small_whole) << "split " << split;
  }

  const auto big = noise(256 * 1024 + 5, 99u);
  // Sizes 1 and 7 use the byte tail alone, 8 the main loop alone, and 9 both. One cycle is 69721
  // bytes, so the buffer takes each size at least three times.
  const size_t chunks[] = {1, 7, 8, 9, 63, 4096, 65537};
  uint32_t c = 0;
  size_t pos = 0;
  for (size_t i = 0; pos < big.size(); ++i) {
    size_t n = chunks[i % std::size(chunks)];
    // Cuts the last piece to what is left of the buffer.
    if (n > big.size() - pos) n = big.size() - pos;
    c = kova_crc32(big.data() + pos, n, c);
    pos += n;
  }
  EXPECT_EQ(c, kova_crc32(big.data(), big.size(), 0));
  EXPECT_EQ(c, bitwise_crc32(big.data(), big.size()));
}

}  // namespace
