#include "doc/pieces.h"

#include <algorithm>

#include "bytes.h"
#include "doc/codepage.h"

namespace kova::legacy::doc {

const Piece* PieceTable::find(uint32_t cp) const {
  auto it = std::upper_bound(pieces.begin(), pieces.end(), cp, [](uint32_t v, const Piece& p) { return v < p.cp_end; });
  return it != pieces.end() && it->cp <= cp ? &*it : nullptr;
}

const std::vector<uint8_t>* PieceTable::modifier(uint16_t prm) const {
  // Only the complex form (an index into the Clx's grpprls) carries sprms we
  // apply; the one-sprm form is written by fast saves of old Word versions.
  if (!(prm & 1)) return nullptr;
  size_t i = prm >> 1;
  return i < grpprls.size() ? &grpprls[i] : nullptr;
}

bool read_pieces(const uint8_t* word, size_t word_size, const uint8_t* table, size_t table_size, uint32_t fc_clx,
                 uint32_t lcb_clx, uint32_t max_cp, int codepage, PieceTable& out, std::string& error) {
  if (uint64_t(fc_clx) + lcb_clx > table_size || lcb_clx == 0) {
    error = "the piece table lies outside the table stream";
    return false;
  }
  Cursor c(table + fc_clx, lcb_clx);
  const uint8_t* plc = nullptr;
  uint32_t plc_size = 0;
  while (c.ok() && c.left() > 0) {
    uint8_t clxt = c.u8();
    if (clxt == 1) {
      uint16_t cb = c.u16();
      const uint8_t* g = c.bytes(cb);
      if (g) out.grpprls.emplace_back(g, g + cb);
    } else if (clxt == 2) {
      plc_size = c.u32();
      plc = c.bytes(plc_size);
      break;
    } else {
      break;
    }
  }
  if (!plc || plc_size < 4 || (plc_size - 4) % 12 != 0) {
    error = "the piece table is damaged";
    return false;
  }
  size_t n = (plc_size - 4) / 12;
  uint32_t prev = 0;
  for (size_t i = 0; i < n; ++i) {
    Piece p;
    p.cp = le32(plc + 4 * i);
    p.cp_end = le32(plc + 4 * (i + 1));
    const uint8_t* pcd = plc + 4 * (n + 1) + 8 * i;
    uint32_t fc = le32(pcd + 2);
    p.compressed = fc & 0x40000000u;
    p.fc = p.compressed ? (fc & 0x3FFFFFFFu) / 2 : fc & 0x3FFFFFFFu;
    p.prm = le16(pcd + 6);
    if (p.cp != prev || p.cp_end < p.cp || p.cp_end > max_cp) {
      error = "the piece table's positions are out of order";
      return false;
    }
    uint64_t bytes = uint64_t(p.cp_end - p.cp) * (p.compressed ? 1 : 2);
    if (p.fc + bytes > word_size) {
      error = "a piece of text lies outside the WordDocument stream";
      return false;
    }
    prev = p.cp_end;
    out.pieces.push_back(p);
  }
  out.text.reserve(prev);
  for (const Piece& p : out.pieces) {
    const uint8_t* src = word + p.fc;
    size_t count = p.cp_end - p.cp;
    if (!p.compressed) {
      for (size_t k = 0; k < count; ++k) out.text.push_back(char16_t(le16(src + 2 * k)));
      continue;
    }
    // A compressed piece in a Korean or Japanese document may hold the
    // system code page's double-byte text; anything else reads as 1252.
    int cp = codepage != 1252 && decodes_cleanly(codepage, src, count) ? codepage : 1252;
    for (size_t k = 0; k < count;) {
      size_t used = 1;
      char16_t ch = decode_char(cp, src + k, count - k, used);
      out.text.push_back(ch);
      if (used == 2) out.text.push_back(kSkip);
      k += used;
    }
  }
  return true;
}

}  // namespace kova::legacy::doc
