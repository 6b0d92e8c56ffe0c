// Slide headers and footers: PowerPoint keeps the date, footer and slide
// number placeholders on the master and switches them on per slide, so the
// slides get copies of the master's placeholders they show.
#ifndef KOVA_LEGACY_PPT_FOOTERS_H
#define KOVA_LEGACY_PPT_FOOTERS_H

#include <cstdint>
#include <optional>
#include <string>

#include "ppt/model.h"
#include "ppt/records.h"

namespace kova::legacy::ppt {

struct HeadersFooters {
  uint16_t flags = 0;  // fHasDate 0x1, fHasUserDate 0x4, fHasSlideNumber 0x8, fHasFooter 0x20
  std::string footer, user_date;
};

// A HeadersFootersContainer.
HeadersFooters read_headers_footers(const Record& container);

// Adds to the slide copies of its master's date, footer and slide-number
// placeholders that the settings switch on.
void add_footers(Slide& slide, const Master& master, const HeadersFooters& hf);

}  // namespace kova::legacy::ppt

#endif
