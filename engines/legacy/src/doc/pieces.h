// The piece table: where each run of character positions is stored in the
// WordDocument stream, compressed (one byte a character) or UTF-16, and the
// property modifier each piece carries.
#ifndef KOVA_LEGACY_DOC_PIECES_H
#define KOVA_LEGACY_DOC_PIECES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kova::legacy::doc {

struct Piece {
  uint32_t cp = 0, cp_end = 0;
  uint32_t fc = 0;  // byte offset in the WordDocument stream
  bool compressed = false;
  uint16_t prm = 0;
  uint32_t fc_at(uint32_t cp_in) const { return fc + (cp_in - cp) * (compressed ? 1 : 2); }
};

// A position that holds no character of its own: the second byte of a
// double-byte character in a compressed piece.
constexpr char16_t kSkip = 0xFFFF;

struct PieceTable {
  std::vector<Piece> pieces;
  std::vector<std::vector<uint8_t>> grpprls;  // property modifiers (Prc) of the Clx
  std::u16string text;                        // one unit per character position

  // The piece holding a position, or null.
  const Piece* find(uint32_t cp) const;
  // Sprms a piece modifier applies (empty for none).
  const std::vector<uint8_t>* modifier(uint16_t prm) const;
};

// codepage: how compressed pieces are decoded (1252, 949 or 932).
bool read_pieces(const uint8_t* word, size_t word_size, const uint8_t* table, size_t table_size, uint32_t fc_clx,
                 uint32_t lcb_clx, uint32_t max_cp, int codepage, PieceTable& out, std::string& error);

}  // namespace kova::legacy::doc

#endif
