// styles.xml and sharedStrings.xml from the XF, font, format and SST records.
#include <map>
#include <set>

#include "text.h"
#include "xls/xlsx.h"

namespace kova::legacy::xls {

namespace {

// Values are 0xRRGGBB. Indexes 0 to 7 come from here and not from the workbook palette, which
// starts at index 8.
constexpr uint32_t kFixedColours[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                       0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};

// <tag rgb=.../> for a BIFF colour index; system colours keep their index.
void append_colour(std::string& out, const char* tag, uint16_t icv, const Workbook& wb) {
  out += '<';
  out += tag;
  // Indexes 8 to 63 read wb.palette from slot 0, so the palette must hold 56 entries; index 10
  // reads palette[2].
  if (icv < 8 || (icv >= 8 && icv < 64)) {
    uint32_t rgb = icv < 8 ? kFixedColours[icv] : wb.palette[icv - 8];
    static const char kHex[] = "0123456789ABCDEF";
    out += " rgb=\"FF";
    // Prints six hex digits from the top nibble down. After the opaque alpha "FF", 0xFF0000
    // becomes "FFFF0000".
    for (int s = 20; s >= 0; s -= 4) out.push_back(kHex[(rgb >> s) & 15]);
    out += '"';
  } else if (icv == 64 || icv == 65) {
    out += " indexed=\"";
    append_uint(out, icv);
    out += '"';
  } else {
    out += " auto=\"1\"";
  }
  out += "/>";
}

// Indexed by the BIFF line style, 0 to 13. Slot 0 is null, so border_xml has to rule out style 0
// before it reads the name.
const char* const kBorderStyles[] = {nullptr,  "thin",         "medium",           "dashed",  "dotted",
                                      "thick",  "double",       "hair",             "mediumDashed",
                                      "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot",
                                      "slantDashDot"};
// Indexed by the BIFF pattern code, 0 to 18. The order is the mapping, so entries can't be
// rearranged.
const char* const kPatterns[] = {"none",         "solid",          "mediumGray",   "darkGray",     "lightGray",
                                 "darkHorizontal", "darkVertical", "darkDown",     "darkUp",       "darkGrid",
                                 "darkTrellis",  "lightHorizontal", "lightVertical", "lightDown",   "lightUp",
                                 "lightGrid",    "lightTrellis",   "gray125",      "gray0625"};
// Slot 0 is general alignment, which has no attribute. append_xf tests for it before reading the
// table.
const char* const kHAlign[] = {nullptr, "left", "center", "right", "fill", "justify", "centerContinuous", "distributed"};
// Slot 2 is bottom, the SpreadsheetML default, so append_xf skips it and the null is never
// appended.
const char* const kVAlign[] = {"top", "center", nullptr, "justify", "distributed"};

// Number formats fixed by SpreadsheetML itself; the others are written out.
bool builtin_format(uint16_t id) {
  // Ids 5 to 8, 23 to 36, 41 to 44 and everything from 50 up are not covered, so styles_xml writes
  // their codes out: 14 is left to the reader, 164 gets a numFmt.
  return id <= 4 || (id >= 9 && id <= 22) || (id >= 37 && id <= 40) || (id >= 45 && id <= 49);
}

// Returns a reference into wb.fonts, or to a shared default when the index is out of range, so a
// bad font index still yields a usable font.
const Font& font_of(const Workbook& wb, uint16_t ifnt) {
  static const Font kDefault;
  // Font index 4 is never written; indexes above it are shifted by one.
  size_t i = ifnt < 4 ? ifnt : size_t(ifnt) - 1;
  // Index 3 reads fonts[3], while index 5 reads fonts[4].
  return i < wb.fonts.size() ? wb.fonts[i] : kDefault;
}

// The returned text is also the key under which Table merges equal fonts, so two fonts with the
// same properties share one fontId.
std::string font_xml(const Font& f, const Workbook& wb) {
  std::string s = "<font>";
  append_font_props(s, f, wb, false);
  s += "</font>";
  return s;
}

// For "none" the result is character for character the first fill that styles_xml adds, so such
// formats land on fillId 0. Changing the spelling in one place only would add a second empty fill.
std::string fill_xml(const Xf& x, const Workbook& wb) {
  std::string s = "<fill><patternFill patternType=\"";
  // A solid fill in the system window colour (index 65) is how some writers (gnumeric) say "no
  // fill"; Excel draws it as the plain sheet, grid lines and all.
  const bool none = x.pattern == 0 || (x.pattern == 1 && x.fg == 65);
  // Codes from 19 up have no name in kPatterns and become "solid".
  s += none ? "none" : x.pattern < sizeof(kPatterns) / sizeof(kPatterns[0]) ? kPatterns[x.pattern] : "solid";
  s += '"';
  if (none) return s + "/></fill>";
  s += '>';
  // The schema fixes this order: fgColor before bgColor.
  append_colour(s, "fgColor", x.fg, wb);
  append_colour(s, "bgColor", x.bg, wb);
  return s + "</patternFill></fill>";
}

std::string border_xml(const Xf& x, const Workbook& wb) {
  std::string s = "<border";
  // Slot 4 is the diagonal line. Its direction flags are written only when it has a style.
  if (x.border[4] && x.diag_up) s += " diagonalUp=\"1\"";
  if (x.border[4] && x.diag_down) s += " diagonalDown=\"1\"";
  s += '>';
  // Matches the slot order of x.border and x.border_color as well as the element order the schema
  // requires.
  static const char* const kSides[] = {"left", "right", "top", "bottom", "diagonal"};
  for (int i = 0; i < 5; ++i) {
    uint8_t st = x.border[i];
    s += '<';
    s += kSides[i];
    // A side with no line, or with a style code of 14 or more, becomes an empty element and loses
    // its colour. With all five sides at 0 the text equals the default border in styles_xml and
    // shares borderId 0.
    if (st == 0 || st >= sizeof(kBorderStyles) / sizeof(kBorderStyles[0])) {
      s += "/>";
      continue;
    }
    s += " style=\"";
    s += kBorderStyles[st];
    s += "\">";
    append_colour(s, "color", x.border_color[i], wb);
    s += "</";
    s += kSides[i];
    s += '>';
  }
  return s + "</border>";
}

// Interns a part of a style and returns its index.
struct Table {
  // Map nodes stay put when others are inserted, so order can point at the keys. A container that
  // moves its keys would leave those pointers dangling, and a copied Table would still point into
  // the source's map.
  std::map<std::string, uint32_t> index;
  std::vector<const std::string*> order;
  uint32_t add(std::string xml) {
    // The next free position is offered as the index, and emplace ignores it if the text is
    // already there. Adding A, B, A returns 0, 1, 0.
    auto it = index.emplace(std::move(xml), uint32_t(order.size()));
    if (it.second) order.push_back(&it.first->first);
    return it.first->second;
  }
  // Writes in order of first insertion, not in the map's sorted order, because the ids handed out
  // by add() are positions in this list.
  void write(std::string& out, const char* tag) const {
    out += '<';
    out += tag;
    out += " count=\"";
    append_uint(out, order.size());
    out += "\">";
    for (const std::string* s : order) out += *s;
    out += "</";
    out += tag;
    out += '>';
  }
};

// Writes one xf for either list. A negative style_xf means an entry of cellStyleXfs, which has no
// parent; otherwise it is the position of the parent in that list.
void append_xf(std::string& out, const Xf& x, uint32_t font, uint32_t fill, uint32_t border, int style_xf) {
  out += "<xf numFmtId=\"";
  append_uint(out, x.format);
  out += "\" fontId=\"";
  append_uint(out, font);
  out += "\" fillId=\"";
  append_uint(out, fill);
  out += "\" borderId=\"";
  append_uint(out, border);
  out += '"';
  if (style_xf >= 0) {
    // Cell formats state their own values; mark every part as applied so
    // readers do not fall back to the parent style.
    out += " xfId=\"";
    append_uint(out, uint32_t(style_xf));
    out += "\" applyNumberFormat=\"1\" applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\" applyAlignment=\"1\" applyProtection=\"1\"";
  }
  // Attributes are gathered first, since only afterwards is it known whether an alignment element
  // is needed and whether the xf can be closed at once.
  std::string align;
  if (x.halign && x.halign < 8) align += std::string(" horizontal=\"") + kHAlign[x.halign] + '"';
  if (x.valign != 2 && x.valign < 5) align += std::string(" vertical=\"") + kVAlign[x.valign] + '"';
  if (x.rotation) {
    align += " textRotation=\"";
    // 0 to 180 are angles and 255 means stacked text. Other values, such as 200, are written as 0.
    append_uint(align, x.rotation <= 180 || x.rotation == 255 ? x.rotation : 0);
    align += '"';
  }
  if (x.wrap) align += " wrapText=\"1\"";
  if (x.indent) {
    align += " indent=\"";
    append_uint(align, x.indent);
    align += '"';
  }
  if (x.shrink) align += " shrinkToFit=\"1\"";
  if (x.read_order == 1 || x.read_order == 2) align += x.read_order == 1 ? " readingOrder=\"1\"" : " readingOrder=\"2\"";
  if (x.justify_last) align += " justifyLastLine=\"1\"";
  // Cells are locked and not hidden by default in SpreadsheetML, so only a departure from that
  // needs a protection element.
  bool protect = !x.locked || x.hidden;
  if (align.empty() && !protect) {
    out += "/>";
    return;
  }
  out += '>';
  // The schema wants alignment before protection.
  if (!align.empty()) out += "<alignment" + align + "/>";
  if (protect) {
    out += "<protection";
    if (!x.locked) out += " locked=\"0\"";
    if (x.hidden) out += " hidden=\"1\"";
    out += "/>";
  }
  out += "</xf>";
}

// Indexed by the built-in style id. Entries 1 and 2 are stems to which styles_xml appends the
// outline level.
const char* const kBuiltinStyleNames[] = {"Normal",  "RowLevel_", "ColLevel_", "Comma",    "Currency",
                                          "Percent", "Comma [0]", "Currency [0]", "Hyperlink", "Followed Hyperlink"};

}  // namespace

// Serves both the fonts of styles.xml and the runs of shared strings. The run flag changes only
// the name element: rFont inside a run, name in a font.
void append_font_props(std::string& out, const Font& f, const Workbook& wb, bool run) {
  if (f.bold) out += "<b/>";
  if (f.italic) out += "<i/>";
  if (f.strike) out += "<strike/>";
  if (f.outline) out += "<outline/>";
  if (f.shadow) out += "<shadow/>";
  switch (f.underline) {
    case 1: out += "<u/>"; break;
    case 2: out += "<u val=\"double\"/>"; break;
    case 0x21: out += "<u val=\"singleAccounting\"/>"; break;
    case 0x22: out += "<u val=\"doubleAccounting\"/>"; break;
    default: break;
  }
  if (f.script == 1) out += "<vertAlign val=\"superscript\"/>";
  else if (f.script == 2) out += "<vertAlign val=\"subscript\"/>";
  out += "<sz val=\"";
  // Heights are in twentieths of a point: 220 gives 11.
  append_double(out, f.height / 20.0);
  out += "\"/>";
  // 0x7FFF is the automatic font colour, expressed by leaving the element out.
  if (f.color != 0x7FFF) append_colour(out, "color", f.color, wb);
  out += run ? "<rFont val=\"" : "<name val=\"";
  xml_escape(out, f.name, true);
  out += "\"/>";
  // Family 0 means unknown and is omitted, as are values above 5.
  if (f.family && f.family <= 5) {
    out += "<family val=\"";
    append_uint(out, f.family);
    out += "\"/>";
  }
  if (f.charset) {
    out += "<charset val=\"";
    append_uint(out, f.charset);
    out += "\"/>";
  }
}

// Splits the text at the run starts and writes one r element per piece. The starts are first
// converted from UTF-16 units to byte offsets in one pass over the UTF-8 text, which needs the
// runs sorted by start.
void append_rich_text(std::string& out, const SharedString& s, const Workbook& wb) {
  auto t = [&](std::string_view piece) {
    // Without the attribute, readers may drop leading and trailing blanks.
    bool preserve = !piece.empty() && (piece.front() == ' ' || piece.back() == ' ' ||
                                       piece.find_first_of("\t\n\r") != std::string_view::npos);
    out += preserve ? "<t xml:space=\"preserve\">" : "<t>";
    xml_text(out, piece);
    out += "</t>";
  };
  if (s.runs.empty()) {
    t(s.text);
    return;
  }
  // Run boundaries count UTF-16 units; find the matching byte offsets.
  std::vector<size_t> byte_at;  // byte offset of each run start
  std::vector<uint16_t> font;
  size_t units = 0, run = 0;
  std::vector<std::pair<uint16_t, uint16_t>> runs = s.runs;
  // The bound includes the end of the text, so a run starting exactly there is still recorded; it
  // turns out empty and is skipped below. Runs that start beyond the end are never reached.
  for (size_t i = 0; i <= s.text.size() && run < runs.size();) {
    // Uses <= so that a start inside a surrogate pair moves to the next character: with a
    // four-byte character first, a run at unit 1 begins at byte 4.
    while (run < runs.size() && runs[run].first <= units) {
      byte_at.push_back(i);
      font.push_back(runs[run].second);
      ++run;
    }
    if (i == s.text.size()) break;
    unsigned char c = s.text[i];
    // The lead byte gives the length of the sequence, which relies on well-formed UTF-8.
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    // Four-byte characters take a surrogate pair in UTF-16, hence two units. After one two-byte
    // and one three-byte character, unit 2 is byte 5.
    units += len == 4 ? 2 : 1;
    i += len;
  }
  size_t first = byte_at.empty() ? s.text.size() : byte_at[0];
  // Text before the first run has no rPr and so keeps the font of the cell.
  if (first > 0) {
    out += "<r>";
    t(std::string_view(s.text).substr(0, first));
    out += "</r>";
  }
  for (size_t k = 0; k < byte_at.size(); ++k) {
    size_t from = byte_at[k];
    size_t to = k + 1 < byte_at.size() ? byte_at[k + 1] : s.text.size();
    // When two runs start at the same place the earlier one is empty, so the later font wins.
    if (to <= from) continue;
    out += "<r><rPr>";
    append_font_props(out, font_of(wb, font[k]), wb, true);
    out += "</rPr>";
    t(std::string_view(s.text).substr(from, to - from));
    out += "</r>";
  }
}

// Parts of each XF are interned first, then the tables are written, then the XFs that refer to
// them by index, and last the named styles that refer to the style XFs.
std::string XlsxWriter::styles_xml() const {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  std::string fmts;
  uint32_t nfmt = 0;
  for (const auto& [id, code] : wb_.formats) {
    if (builtin_format(id)) continue;
    fmts += "<numFmt numFmtId=\"";
    append_uint(fmts, id);
    fmts += "\" formatCode=\"";
    xml_escape(fmts, code, true);
    fmts += "\"/>";
    ++nfmt;
  }
  // The count comes before the entries, so these are collected first; with none, the element is
  // left out.
  if (nfmt) {
    out += "<numFmts count=\"";
    append_uint(out, nfmt);
    out += "\">" + fmts + "</numFmts>";
  }

  Table fonts, fills, borders;
  // The defaults go in first to claim the low indexes. Readers reserve fills 0 and 1 for "none"
  // and "gray125", so no fill of the workbook may take those places.
  fonts.add(font_xml(font_of(wb_, 0), wb_));
  fills.add("<fill><patternFill patternType=\"none\"/></fill>");
  fills.add("<fill><patternFill patternType=\"gray125\"/></fill>");
  borders.add("<border><left/><right/><top/><bottom/><diagonal/></border>");
  std::vector<Xf> xfs = wb_.xfs;
  // Guarantees that index 0 exists for the fallbacks below.
  if (xfs.empty()) xfs.push_back(Xf{});
  struct Ids {
    uint32_t font, fill, border;
  };
  std::vector<Ids> ids;
  for (Xf& x : xfs) {
    // A format id with neither a record nor a built-in meaning would dangle, so it becomes 0,
    // General. This changes the local copy, which append_xf reads later.
    if (!wb_.formats.count(x.format) && !builtin_format(x.format)) x.format = 0;
    ids.push_back({fonts.add(font_xml(font_of(wb_, x.font), wb_)), fills.add(fill_xml(x, wb_)),
                   borders.add(border_xml(x, wb_))});
  }
  fonts.write(out, "fonts");
  fills.write(out, "fills");
  borders.write(out, "borders");

  // Style formats keep their own list; every XF is also a cell format at its
  // BIFF index so cells keep their XF numbers.
  std::vector<int> style_pos(xfs.size(), -1);
  std::string style_list;
  int nstyle = 0;
  for (size_t i = 0; i < xfs.size(); ++i) {
    if (!xfs[i].style) continue;
    // Maps an XF index to its place among the styles: style XFs at 0, 3 and 5 get 0, 1 and 2, the
    // others stay at -1.
    style_pos[i] = nstyle++;
    append_xf(style_list, xfs[i], ids[i].font, ids[i].fill, ids[i].border, -1);
  }
  // Without any style XF, the first XF doubles as one, so xfId 0 is valid.
  if (nstyle == 0) {
    style_pos[0] = 0;
    nstyle = 1;
    append_xf(style_list, xfs[0], ids[0].font, ids[0].fill, ids[0].border, -1);
  }
  out += "<cellStyleXfs count=\"";
  append_uint(out, uint32_t(nstyle));
  out += "\">" + style_list + "</cellStyleXfs>";
  out += "<cellXfs count=\"";
  append_uint(out, xfs.size());
  out += "\">";
  for (size_t i = 0; i < xfs.size(); ++i) {
    // A style XF points at its own entry, a cell XF at its parent's. With style XFs at 0, 3 and 5,
    // parent 3 gives xfId 1; a parent that is out of range or no style gives 0.
    int parent = xfs[i].style ? style_pos[i] : (xfs[i].parent < xfs.size() ? style_pos[xfs[i].parent] : -1);
    append_xf(out, xfs[i], ids[i].font, ids[i].fill, ids[i].border, parent < 0 ? 0 : parent);
  }
  out += "</cellXfs>";

  std::string styles;
  int nstyles = 0;
  bool normal = false;
  std::set<std::string> names;
  for (const Style& s : wb_.styles) {
    if (s.xf >= xfs.size() || style_pos[s.xf] < 0) continue;
    std::string name;
    if (s.builtin) {
      if (s.builtin_id >= sizeof(kBuiltinStyleNames) / sizeof(kBuiltinStyleNames[0])) continue;
      name = kBuiltinStyleNames[s.builtin_id];
      // Levels count from 0 but names from 1: level 0 is "RowLevel_1", while iLevel below keeps
      // the 0.
      if (s.builtin_id == 1 || s.builtin_id == 2) name += std::to_string(s.level + 1);
    } else {
      name = s.name;
    }
    // Style names must be unique, so the first one wins.
    if (name.empty() || !names.insert(name).second) continue;
    styles += "<cellStyle name=\"";
    xml_escape(styles, name, true);
    styles += "\" xfId=\"";
    append_uint(styles, uint32_t(style_pos[s.xf]));
    styles += '"';
    if (s.builtin) {
      styles += " builtinId=\"";
      append_uint(styles, s.builtin_id);
      styles += '"';
      if (s.builtin_id == 1 || s.builtin_id == 2) {
        styles += " iLevel=\"";
        append_uint(styles, s.level);
        styles += '"';
      }
    }
    styles += "/>";
    if (s.builtin && s.builtin_id == 0) normal = true;
    ++nstyles;
  }
  // Puts a Normal style in front when no style of that name was written. Its xfId 0 exists because
  // the style list has at least one entry.
  if (!normal && !names.count("Normal")) {
    styles = "<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>" + styles;
    ++nstyles;
  }
  out += "<cellStyles count=\"";
  append_uint(out, uint32_t(nstyles));
  out += "\">" + styles + "</cellStyles>";
  out += "<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
  return out;
}

std::string XlsxWriter::shared_strings_xml() const {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" uniqueCount=\"";
  append_uint(out, wb_.sst.size());
  out += "\">";
  // Cells refer to strings by position, so each entry gets its si element, even an empty or
  // repeated one.
  for (const SharedString& s : wb_.sst) {
    out += "<si>";
    append_rich_text(out, s, wb_);
    out += "</si>";
  }
  out += "</sst>";
  return out;
}

}  // namespace kova::legacy::xls
