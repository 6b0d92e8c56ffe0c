// Single property modifiers (sprms): walking a grpprl and applying character,
// paragraph and section modifiers to the model's properties.
#ifndef KOVA_LEGACY_DOC_SPRM_H
#define KOVA_LEGACY_DOC_SPRM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doc/model.h"

namespace kova::legacy::doc {

struct Sprm {
  uint16_t code = 0;
  const uint8_t* op = nullptr;
  size_t len = 0;
  int sgc() const { return (code >> 10) & 7; }  // 1 paragraph, 2 character, 3 picture, 4 section, 5 table
  uint8_t u8() const { return len >= 1 ? op[0] : 0; }
  uint16_t u16() const;
  int16_t i16() const { return int16_t(u16()); }
  uint32_t u32() const;
};

// The sprms of a grpprl in order; a sprm whose operand runs past the end
// stops the walk.
std::vector<Sprm> parse_grpprl(const uint8_t* p, size_t n);

// Sprms the reader met but does not carry, by code, for the report.
struct Unmapped {
  std::vector<std::pair<uint16_t, uint64_t>> codes;
  void add(uint16_t code);
};

// style: the resolved character properties of the style underneath, for the
// toggles that mean "the opposite of the style".
bool apply_char(CharProps& p, const Sprm& s, const std::vector<Font>& fonts, const CharProps* style);
bool apply_para(ParaProps& p, const Sprm& s);
bool apply_section(Section& sec, const Sprm& s);

// Values shared with the table reader.
std::string ico_color(int ico);                  // RRGGBB or "auto"
std::string colorref(uint32_t cv);               // RRGGBB or "auto"
std::string shd80_fill(uint16_t shd);            // RRGGBB or "" for none
std::string shd_fill(const uint8_t* shd10);      // RRGGBB or "" for none
std::optional<Border> brc80(const uint8_t* p);   // 4-byte border
std::optional<Border> brc(const uint8_t* p);     // 8-byte border

// Sprms that change nothing a DOCX reader shows (revision ids, languages of
// spelling, compatibility bits): not reported.
bool sprm_is_silent(uint16_t code);

}  // namespace kova::legacy::doc

#endif
