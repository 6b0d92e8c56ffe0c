// Paragraph and character property exceptions: the style runs of a text
// (StyleTextPropAtom), the masters' text styles (TextMasterStyleAtom) and
// the ruler's per-level margins (TextRulerAtom).
#ifndef KOVA_LEGACY_PPT_TEXT_PROPS_H
#define KOVA_LEGACY_PPT_TEXT_PROPS_H

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "bytes.h"
#include "ppt/model.h"
#include "ppt/records.h"

namespace kova::legacy::ppt {

bool read_para_exception(Cursor& c, ParaProps& out);
bool read_char_exception(Cursor& c, CharProps& out);

struct ParaRun {
  uint32_t count = 0;
  int level = 0;
  ParaProps props;
};
struct CharRun {
  uint32_t count = 0;
  CharProps props;
};

// The runs cover text_length + 1 characters (the last paragraph mark). A
// damaged record yields the runs read so far; false tells the caller.
bool read_style_runs(const Record& r, size_t text_length, std::vector<ParaRun>& paras, std::vector<CharRun>& chars);

// A master style: recInstance is the text type; types 5-8 carry a level
// number before each level.
bool read_master_style(const Record& r, TextStyle& out);

// Per-level left margin and indent of a TextRulerAtom.
struct Ruler {
  std::array<std::optional<int>, 5> left_margin, indent;
};
bool read_ruler(const Record& r, Ruler& out);

// OfficeArt and text colours.
Color color_from_index(uint32_t v);     // ColorIndexStruct: r, g, b, index (0xFE = RGB)
Color color_from_colorref(uint32_t v);  // OfficeArtCOLORREF

}  // namespace kova::legacy::ppt

#endif
