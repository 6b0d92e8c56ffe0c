/*
 * Lays out a small Word binary document in memory and wraps it in a compound file. The text of the
 * pieces goes into the WordDocument stream first, while their byte offsets and running character
 * positions are collected. The table stream is then built from those numbers, and each structure
 * in it enters its offset and length in the header's pair array. The remaining header fields come
 * last, because they need the final stream size and the story lengths.
 */
#include "doc/doc_builder.h"

#include <algorithm>

namespace kova::legacy::test {

namespace {

// The header's pairs end at 154 + 93 * 8 = 898, so text starting at 1024 cannot overlap them.
constexpr size_t kTextAt = 1024;
constexpr int kFcLcbPairs = 93;

// Overwrites four existing bytes, low byte first. It never grows the buffer, so at + 3 must lie
// inside it.
void set32(Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
}

}  // namespace

DocPiece ansi(const std::string& bytes, bool bold) {
  DocPiece p;
  p.bytes.assign(bytes.begin(), bytes.end());
  p.compressed = true;
  p.bold = bold;
  return p;
}

DocPiece utf16(const std::u16string& text, bool bold) {
  DocPiece p;
  for (char16_t c : text) put16(p.bytes, c);
  p.bold = bold;
  return p;
}

DocPiece picture_char(uint32_t data_fc) {
  DocPiece p = utf16(u"\x01");
  p.grpprl = {0x55, 0x08, 1, 0x03, 0x6A};  // sprmCFSpec on, sprmCPicLocation
  put32(p.grpprl, data_fc);
  return p;
}

Bytes build_doc(const DocSpec& spec) {
  std::vector<DocPiece> pieces = spec.pieces;
  if (!spec.textbox.empty()) pieces.push_back(utf16(spec.textbox + u"\r"));
  // The text after the FIB, each piece at its own offset.
  Bytes word(kTextAt, 0);
  std::vector<uint32_t> cps{0}, fcs;
  for (const DocPiece& p : pieces) {
    fcs.push_back(uint32_t(word.size()));
    append(word, p.bytes);
    cps.push_back(cps.back() + uint32_t(p.compressed ? p.bytes.size() : p.bytes.size() / 2));
  }
  // With "Body text\r" and the box text "Boxed" the positions are 0, 10, 16, giving 10 characters
  // of main text and 6 of text box, its added paragraph mark included.
  uint32_t ccp_text = spec.textbox.empty() ? cps.back() : cps[cps.size() - 2];
  uint32_t ccp_txbx = cps.back() - ccp_text;

  Bytes table;
  auto pair = [&](int index, uint32_t fc, uint32_t lcb) {
    size_t at = 154 + 8 * size_t(index);
    set32(word, at, fc);
    set32(word, at + 4, lcb);
  };
  // Clx: one piece table.
  size_t clx = table.size();
  Bytes plc;
  for (uint32_t cp : cps) put32(plc, cp);
  for (size_t i = 0; i < pieces.size(); ++i) {
    uint32_t fc = i == 0 && spec.piece_past_end ? 0x3FFFFF00u : fcs[i];
    put16(plc, 0);
    // A compressed piece stores twice its offset with bit 30 set: offset 1024 becomes 0x40000800.
    put32(plc, pieces[i].compressed ? (fc * 2) | 0x40000000u : fc);
    put16(plc, 0);
  }
  put8(table, 2);
  put32(table, uint32_t(plc.size()));
  append(table, plc);
  pair(33, uint32_t(clx), uint32_t(table.size() - clx));

  // Bold runs: one CHPX page listing every piece.
  bool any_bold = false;
  for (const DocPiece& p : pieces) any_bold |= p.bold || !p.grpprl.empty();
  if (any_bold) {
    while (word.size() % 512) word.push_back(0);
    uint32_t pn = uint32_t(word.size() / 512);
    Bytes page(512, 0);
    size_t n = pieces.size();
    // The start of one piece also serves as the end of the one before, which holds because the
    // pieces were appended without gaps.
    for (size_t i = 0; i < n; ++i) set32(page, 4 * i, fcs[i]);
    set32(page, 4 * n, fcs[n - 1] + uint32_t(pieces[n - 1].bytes.size()));
    // Each piece's CHPX from the end of the page down, on even offsets.
    size_t at = 510;
    for (size_t i = 0; i < n; ++i) {
      Bytes g = pieces[i].grpprl;
      if (pieces[i].bold) g.insert(g.begin(), {0x35, 0x08, 1});
      if (g.empty()) continue;
      // The page stores half the offset, so it must be even. A bold run of 3 bytes goes to 510 - 3
      // - 1 = 506 and is recorded as 253.
      at = (at - g.size() - 1) & ~size_t(1);
      page[at] = uint8_t(g.size());
      std::copy(g.begin(), g.end(), page.begin() + long(at) + 1);
      page[4 * (n + 1) + i] = uint8_t(at / 2);
    }
    page[511] = uint8_t(n);
    append(word, page);
    size_t bte = table.size();
    put32(table, fcs[0]);
    put32(table, fcs[n - 1] + uint32_t(pieces[n - 1].bytes.size()));
    put32(table, pn);
    pair(12, uint32_t(bte), uint32_t(table.size() - bte));
  }
  if (ccp_txbx) {
    size_t at = table.size();
    put32(table, 0);
    put32(table, ccp_txbx);
    append(table, Bytes(22, 0));
    pair(56, uint32_t(at), uint32_t(table.size() - at));
  }

  // FIB: base, 14 shorts, 22 longs, 93 pairs.
  word[0] = 0xEC, word[1] = 0xA5;
  word[2] = 0xC1;
  word[6] = uint8_t(spec.lid), word[7] = uint8_t(spec.lid >> 8);
  // Bit 0x0200 selects the table stream named "1Table", the name used below.
  uint16_t flags = uint16_t(spec.flags | 0x0200);
  word[10] = uint8_t(flags), word[11] = uint8_t(flags >> 8);
  word[32] = 14;
  word[62] = 22;
  set32(word, 64, uint32_t(word.size()));
  set32(word, 64 + 12, ccp_text);
  set32(word, 64 + 36, ccp_txbx);
  word[152] = kFcLcbPairs;
  std::vector<CfbStream> streams{{"WordDocument", word}, {"1Table", table}};
  if (!spec.data.empty()) streams.push_back({"Data", spec.data});
  return build_cfb(streams).bytes;
}

}  // namespace kova::legacy::test
