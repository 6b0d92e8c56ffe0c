// Decoding of the 8-bit text of compressed pieces: Windows-1252, and the
// double-byte code pages 949 (Korean) and 932 (Japanese).
#ifndef KOVA_LEGACY_DOC_CODEPAGE_H
#define KOVA_LEGACY_DOC_CODEPAGE_H

#include <cstddef>
#include <cstdint>

namespace kova::legacy::doc {

// The code page a document's language asks for (lid of its FIB).
int codepage_for_lid(uint16_t lid);

// Decodes one character at p[0..n): its code point (0 when the bytes are not a
// character of the code page) and how many bytes it used.
char16_t decode_char(int codepage, const uint8_t* p, size_t n, size_t& used);

// Whether the bytes decode as the code page without any undefined sequence.
bool decodes_cleanly(int codepage, const uint8_t* p, size_t n);

}  // namespace kova::legacy::doc

#endif
