// Word documents assembled byte by byte: a FIB, text pieces (compressed or
// UTF-16), optional bold runs and text box stories, in a compound file.
#ifndef KOVA_LEGACY_TESTS_DOC_BUILDER_H
#define KOVA_LEGACY_TESTS_DOC_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "builders.h"

namespace kova::legacy::test {

struct DocPiece {
  Bytes bytes;              // the stored characters: one byte each when compressed, else UTF-16LE
  bool compressed = false;
  bool bold = false;        // a CHPX run making the piece bold
  Bytes grpprl;             // other character sprms of the piece
};

struct DocSpec {
  uint16_t lid = 0x0409;
  uint16_t flags = 0;       // FIB flag bits beside fWhichTblStm (encryption, obfuscation)
  std::vector<DocPiece> pieces;  // main text; the last character should be a paragraph mark
  std::u16string textbox;   // a text box story when not empty
  bool piece_past_end = false;  // damage: the first piece points outside the stream
  Bytes data;               // the Data stream, when not empty
};

DocPiece ansi(const std::string& bytes, bool bold = false);  // compressed piece of raw bytes
DocPiece utf16(const std::u16string& text, bool bold = false);

// A picture character: fSpec and the picture's place in the Data stream.
DocPiece picture_char(uint32_t data_fc);

Bytes build_doc(const DocSpec& spec);

}  // namespace kova::legacy::test

#endif
