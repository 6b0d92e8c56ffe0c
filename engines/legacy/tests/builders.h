// Test builders: compound files and BIFF8 workbooks assembled byte by byte,
// so tests can make exactly the structures (and the damage) they need.
#ifndef KOVA_LEGACY_TESTS_BUILDERS_H
#define KOVA_LEGACY_TESTS_BUILDERS_H

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kova::legacy::test {

using Bytes = std::vector<uint8_t>;

void put8(Bytes& b, uint32_t v);
void put16(Bytes& b, uint32_t v);
void put32(Bytes& b, uint32_t v);
void putf64(Bytes& b, double v);
void append(Bytes& b, const Bytes& more);
Bytes text_bytes(const std::string& s);

// ---- Compound files -----------------------------------------------------------------

struct CfbStream {
  std::string path;  // "Workbook" or "Storage/Stream"; storages are made as needed
  Bytes data;
};

struct CfbFile {
  Bytes bytes;
  uint32_t dir_start = 0;
  std::vector<uint32_t> fat_sectors;          // sector numbers of the FAT
  std::map<std::string, uint32_t> starts;     // first sector (or mini sector) of each stream
  std::map<std::string, uint32_t> dir_index;  // directory entry of each stream or storage

  size_t sector_offset(uint32_t sector) const { return (size_t(sector) + 1) * 512; }
  size_t dir_entry_offset(uint32_t index) const;
  uint32_t fat(uint32_t sector) const;
  void set_fat(uint32_t sector, uint32_t value);
};

// Version 3 (512-byte sectors); streams under 4096 bytes go to the mini stream.
CfbFile build_cfb(const std::vector<CfbStream>& streams);

// ---- BIFF8 ------------------------------------------------------------------------------

Bytes record(uint16_t type, const Bytes& body);
// XLUnicodeString (16-bit count) and ShortXLUnicodeString (8-bit count);
// UTF-16 when the text has characters above 0xFF.
Bytes ustr16(const std::u16string& s);
Bytes ustr8(const std::u16string& s);
std::u16string u16(const std::string& ascii_or_utf8);

struct BiffSheet {
  BiffSheet(std::string n = "Sheet", uint8_t st = 0, uint8_t t = 0) : name(std::move(n)), state(st), type(t) {}
  std::string name;
  uint8_t state;  // 0 visible, 1 hidden, 2 very hidden
  uint8_t type;   // 0 worksheet, 2 chart
  std::vector<Bytes> records;  // between BOF and EOF
};

struct BiffBook {
  std::vector<std::u16string> sst;
  std::vector<Bytes> globals;  // records added after the default globals
  bool filepass = false;
  std::vector<BiffSheet> sheets;
  // When set, the SST is split into CONTINUE records after this many bytes of
  // string data, mid-string, to test joined reads.
  size_t sst_split = 0;

  Bytes stream() const;           // the Workbook stream
  Bytes file() const;             // a compound file holding it
};

// Cell and sheet records.
Bytes number(uint16_t row, uint16_t col, uint16_t xf, double v);
Bytes rk(uint16_t row, uint16_t col, uint16_t xf, uint32_t rk);
Bytes label_sst(uint16_t row, uint16_t col, uint16_t xf, uint32_t index);
Bytes boolerr(uint16_t row, uint16_t col, uint16_t xf, uint8_t v, bool error);
Bytes blank(uint16_t row, uint16_t col, uint16_t xf);
// FORMULA with a numeric cached value (string_result: cached value is a string that a STRING record gives).
Bytes formula(uint16_t row, uint16_t col, uint16_t xf, double cached, const Bytes& rgce, const Bytes& rgcb = {},
              bool string_result = false);
Bytes merge_cells(const std::vector<std::array<uint16_t, 4>>& ranges);

// XF indexes of the default globals.
constexpr uint16_t kXfDefault = 15, kXfBold = 16, kXfDate = 17, kXfRedFill = 18;

// Formula tokens.
namespace ptg {
Bytes ref(uint16_t row, uint16_t col, bool rel_row = true, bool rel_col = true, uint8_t cls = 0x24);
Bytes area(uint16_t r1, uint16_t r2, uint16_t c1, uint16_t c2, bool rel = true);
Bytes ref_n(int16_t drow, int8_t dcol);
Bytes ref3d(uint16_t ixti, uint16_t row, uint16_t col);
Bytes area3d(uint16_t ixti, uint16_t r1, uint16_t r2, uint16_t c1, uint16_t c2);
Bytes integer(uint16_t v);
Bytes num(double v);
Bytes str(const std::string& s);
Bytes op(uint8_t code);
Bytes func(uint16_t index);
Bytes funcvar(uint16_t index, uint8_t argc);
Bytes exp(uint16_t row, uint16_t col);
Bytes name(uint16_t index);
}  // namespace ptg

}  // namespace kova::legacy::test

#endif
