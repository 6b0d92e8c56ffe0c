/*
 * Reads the font table into a list that is addressed by position.
 */
#include "bytes.h"
#include "doc/tables.h"
#include "text.h"

namespace kova::legacy::doc {

void read_fonts(const uint8_t* p, size_t n, std::vector<Font>& out) {
  Cursor c(p, n);
  uint16_t count = c.u16();
  // A first value of 0xFFFF is a marker, and the real count comes next.
  bool extended = count == 0xFFFF;
  if (extended) count = c.u16();
  c.skip(2);  // cbExtra
  for (uint16_t i = 0; i < count && c.ok(); ++i) {
    size_t len = c.u8();
    const uint8_t* ffn = c.bytes(len);
    if (!ffn) break;
    Font f;
    // A record too short for a name still adds an empty Font, so later fonts keep their index.
    if (len >= 40) {
      f.pitch = ffn[0] & 3;
      f.family = (ffn[0] >> 4) & 7;
      f.charset = ffn[3];
      std::u16string name;
      // The name starts at byte 39 and ends at a zero unit or the end of the record.
      for (size_t k = 39; k + 1 < len; k += 2) {
        char16_t ch = char16_t(le16(ffn + k));
        if (!ch) break;
        name.push_back(ch);
      }
      f.name = utf16_to_utf8(name);
    }
    out.push_back(std::move(f));
  }
}

}  // namespace kova::legacy::doc
