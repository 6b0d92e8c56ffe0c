// The OfficeArt drawing of a slide, master or notes page: its shape tree
// (groups, shapes, pictures, text frames, placeholders) and background.
#ifndef KOVA_LEGACY_PPT_DRAWING_H
#define KOVA_LEGACY_PPT_DRAWING_H

#include <vector>

#include "ppt/context.h"
#include "ppt/props.h"
#include "ppt/records.h"

namespace kova::legacy::ppt {

// outline: the texts the slide list holds for this slide, which shapes name
// by OutlineTextRefAtom. defaults: the document's default shape properties.
void read_drawing(const Record& ppdrawing, const Properties& defaults, const std::vector<TextBody>& outline,
                  ReadContext& ctx, SlideBase& out);

}  // namespace kova::legacy::ppt

#endif
