/*
 * Gives a slide the master placeholders its header and footer settings switch on, reading the
 * settings from a container's child records and appending altered copies to the slide's shapes.
 */
#include "ppt/footers.h"

#include "bytes.h"
#include "text.h"

namespace kova::legacy::ppt {

namespace {

std::string cstring(const Record& r) {
  std::u16string s;
  // An odd trailing byte is ignored: 5 bytes give two code units.
  for (uint32_t i = 0; i + 1 < r.size; i += 2) s.push_back(char16_t(le16(r.body + i)));
  return utf16_to_utf8(s);
}

// The placeholder's text becomes the given text, in the style of what was there.
void set_text(Shape& s, const std::string& text) {
  if (s.text.paragraphs.empty()) s.text.paragraphs.emplace_back();
  s.text.paragraphs.resize(1);
  Paragraph& p = s.text.paragraphs[0];
  TextRun run;
  // The style must be taken before the runs are replaced below; a paragraph with no runs lends its
  // mark's style instead.
  run.props = p.runs.empty() ? p.end_props : p.runs[0].props;
  run.text = text;
  p.runs = {run};
}

}  // namespace

HeadersFooters read_headers_footers(const Record& container) {
  HeadersFooters hf;
  for (const Record& r : children(container)) {
    if (r.type == 0x0FDA && r.size >= 4) hf.flags = le16(r.body + 2);
    else if (r.type == rt::CString && r.instance == 2) hf.footer = cstring(r);
    else if (r.type == rt::CString && r.instance == 0) hf.user_date = cstring(r);
  }
  return hf;
}

void add_footers(Slide& slide, const Master& master, const HeadersFooters& hf) {
  for (const Shape& m : master.shapes) {
    bool on = (m.placeholder == 7 && (hf.flags & 0x1)) || (m.placeholder == 8 && (hf.flags & 0x8)) ||
              (m.placeholder == 9 && (hf.flags & 0x20));
    if (!on) continue;
    Shape copy = m;
    if (m.placeholder == 9) set_text(copy, hf.footer);
    // Without flag 0x4 the date copy keeps whatever the master's placeholder holds.
    if (m.placeholder == 7 && (hf.flags & 0x4)) set_text(copy, hf.user_date);
    slide.shapes.push_back(std::move(copy));
  }
}

}  // namespace kova::legacy::ppt
