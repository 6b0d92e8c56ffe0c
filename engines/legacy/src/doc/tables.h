// Document-wide tables of the Table stream: fonts (SttbfFfn), the style
// sheet (STSH) and the list definitions (PlfLst, PlfLfo).
#ifndef KOVA_LEGACY_DOC_TABLES_H
#define KOVA_LEGACY_DOC_TABLES_H

#include <cstddef>
#include <cstdint>

#include "doc/model.h"
#include "doc/sprm.h"

namespace kova::legacy::doc {

void read_fonts(const uint8_t* p, size_t n, std::vector<Font>& out);

// Fills doc.styles (indexed by istd; empty slots have type 0) and the
// document defaults.
void read_styles(const uint8_t* p, size_t n, Document& doc, Unmapped& unmapped);

// Resolved character properties of a style: its own over its bases'.
CharProps resolved_chars(const Document& doc, int istd);

void read_lists(const uint8_t* lst, size_t lst_size, const uint8_t* lfo, size_t lfo_size, Document& doc,
                Unmapped& unmapped);

}  // namespace kova::legacy::doc

#endif
