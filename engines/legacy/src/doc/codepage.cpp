/*
 * Turns the bytes of 8-bit Word text into UTF-16 units, one character at a time, with lookup
 * tables for the double-byte code pages. A caller picks the page from the language id, may test a
 * run with decodes_cleanly, and steps through it by the used count.
 */
#include "doc/codepage.h"

namespace kova::legacy::doc {

extern const char16_t kCp949Single[128];
extern const char16_t kCp949Double[126 * 191];
extern const char16_t kCp932Single[128];
extern const char16_t kCp932Double[126 * 191];

namespace {

// Windows-1252 for 0x80..0x9F; the rest of the byte range is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// The low ten bits hold the primary language, so 0x0412 gives 0x12 and page 949.
int codepage_for_lid(uint16_t lid) {
  switch (lid & 0x3FF) {
    case 0x12: return 949;  // Korean
    case 0x11: return 932;  // Japanese
    default: return 1252;
  }
}

// Needs n of at least 1. On failure used stays 1, so a caller can step on.
char16_t decode_char(int codepage, const uint8_t* p, size_t n, size_t& used) {
  used = 1;
  uint8_t b = p[0];
  if (codepage == 1252 || b < 0x80) return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b);
  const char16_t* single = codepage == 949 ? kCp949Single : kCp932Single;
  const char16_t* dbl = codepage == 949 ? kCp949Double : kCp932Double;
  if (single[b - 0x80]) return single[b - 0x80];
  if (b < 0x81 || b > 0xFE || n < 2 || p[1] < 0x40 || p[1] > 0xFE) return 0;
  // Each lead byte owns a row of 191 trail bytes, 0x40 to 0xFE: B0 A1 lands at 47 * 191 + 97 =
  // 9074.
  char16_t c = dbl[(b - 0x81) * 191 + (p[1] - 0x40)];
  if (c) used = 2;
  return c;
}

bool decodes_cleanly(int codepage, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n;) {
    size_t used;
    if (!decode_char(codepage, p + i, n - i, used)) return false;
    i += used;
  }
  return true;
}

}  // namespace kova::legacy::doc
