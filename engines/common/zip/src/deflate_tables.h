// Constant tables of the deflate format (RFC 1951, 3.2.5 to 3.2.7), built at compile time.
#ifndef KOVA_ZIP_DEFLATE_TABLES_H
#define KOVA_ZIP_DEFLATE_TABLES_H

#include <stdint.h>

namespace kova::zip::detail {

inline constexpr int kLitLenCodes = 286;
inline constexpr int kDistCodes = 30;

// Code c covers 2^kLengthExtra[c] lengths from kLengthBase[c]: code 8 starts at 11 with one extra
// bit, so it stands for 11 and 12.
inline constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                             15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                             67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,
                                           17,   25,   33,   49,   65,   97,    129,   193,
                                           257,  385,  513,  769,  1025, 1537,  2049,  3073,
                                           4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The inflater stores the code-length lengths in this order and stops after hclen of them; symbols
// further along keep length 0.
inline constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                 11, 4,  12, 3, 13, 2, 14, 1, 15};

struct LengthCodeTable {
  uint8_t v[256];  // match length - 3 -> length code 0..28
};
constexpr LengthCodeTable make_length_codes() {
  LengthCodeTable t{};
  for (int c = 0; c < 28; ++c)
    for (int l = kLengthBase[c]; l < kLengthBase[c] + (1 << kLengthExtra[c]); ++l) t.v[l - 3] = uint8_t(c);
  // Must follow the loop: code 27 spans 227 to 258, so the loop has already put 27 in this slot.
  t.v[255] = 28;  // 258 has its own code
  return t;
}
inline constexpr LengthCodeTable kLengthCodeTable = make_length_codes();
inline constexpr const uint8_t* kLengthCode = kLengthCodeTable.v;

struct DistCodeTable {
  uint8_t small[256];  // dist - 1 below 256
  // From distance 257 on, each code covers a multiple of 128 distances, so all distances sharing a
  // slot share a code. Slots 2 to 255 serve distances 257 to 32768.
  uint8_t large[256];  // (dist - 1) >> 7 otherwise
};
constexpr DistCodeTable make_dist_codes() {
  DistCodeTable t{};
  for (int c = 0; c < 30; ++c)
    for (int d = kDistBase[c]; d < kDistBase[c] + (1 << kDistExtra[c]); ++d) {
      if (d - 1 < 256) t.small[d - 1] = uint8_t(c);
      else t.large[(d - 1) >> 7] = uint8_t(c);
    }
  return t;
}
inline constexpr DistCodeTable kDistCodeTable = make_dist_codes();

// Needs dist in 1..32768, as 0 would index far outside the table. Distance 300 gives 299 >> 7 = 2,
// and large[2] holds code 16, which covers 257 to 384.
inline uint32_t dist_code(uint32_t dist) {
  return dist <= 256 ? kDistCodeTable.small[dist - 1] : kDistCodeTable.large[(dist - 1) >> 7];
}

struct FixedCodes {
  uint8_t llens[288];
  uint16_t lcodes[288];
  uint8_t dlens[30];
  uint16_t dcodes[30];
};
// Huffman codes go out top bit first while the stream fills bytes from the low bit, so codes are
// stored mirrored: 0x30 in 8 bits becomes 0x0C.
constexpr uint16_t reverse_bits(uint32_t code, int len) {
  uint32_t r = 0;
  for (int b = 0; b < len; ++b) r |= ((code >> b) & 1u) << (len - 1 - b);
  return uint16_t(r);
}
constexpr FixedCodes make_fixed() {
  FixedCodes f{};
  for (int i = 0; i < 288; ++i) {
    int len = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    // Codes of one length are consecutive within each range. Literal 'a' (97) gets 0x30 + 97 =
    // 0x91 in 8 bits, and symbol 256 gets seven zero bits.
    uint32_t code = i < 144 ? 0x30 + i : i < 256 ? 0x190 + (i - 144) : i < 280 ? i - 256 : 0xC0 + (i - 280);
    f.llens[i] = uint8_t(len);
    f.lcodes[i] = reverse_bits(code, len);
  }
  for (int i = 0; i < 30; ++i) {
    f.dlens[i] = 5;
    f.dcodes[i] = reverse_bits(uint32_t(i), 5);
  }
  return f;
}
inline constexpr FixedCodes kFixed = make_fixed();
inline constexpr const uint8_t* kFixedLitLenLengths = kFixed.llens;
inline constexpr const uint16_t* kFixedLitLenCodes = kFixed.lcodes;
inline constexpr const uint8_t* kFixedDistLengths = kFixed.dlens;
inline constexpr const uint16_t* kFixedDistCodes = kFixed.dcodes;

}  // namespace kova::zip::detail

#endif
