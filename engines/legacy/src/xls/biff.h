// BIFF8 record stream: records with their CONTINUE records joined, and a
// cursor that reads the format's strings across those joins.
#ifndef KOVA_LEGACY_XLS_BIFF_H
#define KOVA_LEGACY_XLS_BIFF_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kova::legacy::xls {

namespace rt {
// Record types used by the reader.
enum : uint16_t {
  kFormula = 0x0006, kEof = 0x000A, kProtect = 0x0012, kName = 0x0018, kNote = 0x001C,
  kSelection = 0x001D, kExternName = 0x0023, kDateMode = 0x0022, kFilePass = 0x002F,
  kFont = 0x0031, kContinue = 0x003C, kWindow1 = 0x003D, kPane = 0x0041, kCodePage = 0x0042,
  kDefColWidth = 0x0055, kObj = 0x005D, kColInfo = 0x007D, kWsBool = 0x0081,
  kBoundSheet = 0x0085, kPalette = 0x0092, kStandardWidth = 0x0099, kAutoFilterInfo = 0x009D,
  kScl = 0x00A0, kSxView = 0x00B0, kMulRk = 0x00BD, kMulBlank = 0x00BE, kRString = 0x00D6,
  kObProj = 0x00D3, kXf = 0x00E0, kMergeCells = 0x00E5, kMsoDrawingGroup = 0x00EB,
  kMsoDrawing = 0x00EC, kSst = 0x00FC, kLabelSst = 0x00FD, kExternSheet = 0x0017,
  kSupBook = 0x01AE, kCondFmt = 0x01B0, kCf = 0x01B1, kDval = 0x01B2, kTxo = 0x01B6,
  kHlink = 0x01B8, kCodeName = 0x01BA, kDv = 0x01BE, kDimensions = 0x0200, kBlank = 0x0201,
  kNumber = 0x0203, kLabel = 0x0204, kBoolErr = 0x0205, kString = 0x0207, kRow = 0x0208,
  kArray = 0x0221, kDefaultRowHeight = 0x0225, kTable = 0x0236, kWindow2 = 0x023E,
  kRk = 0x027E, kStyle = 0x0293, kFormat = 0x041E, kShrFmla = 0x04BC, kHlinkTooltip = 0x0800,
  kSheetExt = 0x0862, kCondFmt12 = 0x0879, kCf12 = 0x087A, kBof = 0x0809,
};
}  // namespace rt

struct Record {
  uint16_t type = 0;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t offset = 0;               // stream offset of the record header
  std::vector<size_t> bounds;      // offsets in data where a joined CONTINUE body starts
};

class RecordReader {
 public:
  // Reads records in stream[start..end).
  RecordReader(const uint8_t* stream, size_t size, size_t start, size_t end);
  // Next record with its CONTINUE records; false at the end or on a record cut short.
  bool next(Record& r);
  bool truncated() const { return truncated_; }
  size_t pos() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t end_;
  size_t pos_;
  bool truncated_ = false;
  std::vector<uint8_t> joined_;
};

// Bounds-checked reads within one record; failed() once anything was missing.
class RecordCursor {
 public:
  explicit RecordCursor(const Record& r, size_t pos = 0) : r_(r), pos_(pos) {}
  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t left() const { return pos_ < r_.size ? r_.size - pos_ : 0; }
  void seek(size_t p);
  void skip(size_t n) { seek(n <= left() ? pos_ + n : r_.size + 1); }
  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  double f64();
  const uint8_t* bytes(size_t n);

  // Characters of a string whose header was read: at every CONTINUE join the
  // next body starts with a new option byte (compressed or UTF-16).
  std::string chars(size_t cch, bool high_byte);
  // XLUnicodeString: 16-bit count, option byte, characters. Rich text runs and
  // phonetic data are skipped.
  std::string unicode16();
  // ShortXLUnicodeString: 8-bit count.
  std::string unicode8();
  // Rich string as in the SST: text and its formatting runs (char index, font).
  std::string rich(std::vector<std::pair<uint16_t, uint16_t>>* runs);

 private:
  void sync_bounds();
  size_t next_bound();
  std::string body(size_t cch, uint8_t flags, std::vector<std::pair<uint16_t, uint16_t>>* runs);
  const Record& r_;
  size_t pos_;
  size_t bi_ = 0;  // first join at or after pos_
  bool ok_ = true;
};

}  // namespace kova::legacy::xls

#endif
