// A text as the file stores it — a TextHeaderAtom followed by its characters,
// style runs, ruler and link ranges — turned into paragraphs and runs.
#ifndef KOVA_LEGACY_PPT_TEXT_READ_H
#define KOVA_LEGACY_PPT_TEXT_READ_H

#include <string>
#include <vector>

#include "ppt/context.h"
#include "ppt/records.h"
#include "ppt/text_props.h"

namespace kova::legacy::ppt {

struct LinkRange {
  int begin = 0, end = 0;  // UTF-16 units, end exclusive
  int link = -1;
};

// A field takes the place of the one character at its position.
struct FieldAt {
  int position = 0;
  int kind = 0;  // kSlideNumberField, kDateField, kDroppedField
};

TextBody build_text(int type, const std::u16string& text, const std::vector<ParaRun>& paras,
                    const std::vector<CharRun>& chars, const Ruler* ruler, const std::vector<LinkRange>& links,
                    const std::vector<FieldAt>& fields = {});

// Reads the text that begins with the TextHeaderAtom at recs[i] and returns
// the index of the first record after it.
size_t read_text(const std::vector<Record>& recs, size_t i, ReadContext& ctx, TextBody& out);

// The link an InteractiveInfo container asks for, or -1 (actions other than
// opening an address are reported, never carried).
int read_interactive(const Record& info, ReadContext& ctx);

}  // namespace kova::legacy::ppt

#endif
