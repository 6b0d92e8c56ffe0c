// Text frames: body properties, paragraphs and runs with the master styles
// resolved into explicit values, so every reader shows the same text.
#include <algorithm>

#include "ppt/pptx_page.h"
#include "text.h"

namespace kova::legacy::ppt {

namespace {

// Writes the text of a shape or table cell and the list styles of a master. resolve_style layers
// the defaults and master styles into one StyleLevel; write_text_body then applies the paragraph's
// and run's own properties to copies of it and passes them to write_para_props and
// write_run_props. Properties that stay unset after all layers are not written. Links go through
// link_target, which can add relationships to the page.
void attr(std::string& out, const char* name, int64_t v) {
  out += ' ';
  out += name;
  out += "=\"";
  append_int(out, v);
  out += '"';
}

void attr(std::string& out, const char* name, const std::string& v) {
  out += ' ';
  out += name;
  out += "=\"";
  xml_escape(out, v, true);
  out += '"';
}

// Returns null for an unset, out of range or empty font, and callers then write no font element.
// The pointer refers into pres.fonts.
const std::string* font_name(const Page& page, const std::optional<int>& ref) {
  if (!ref || *ref < 0 || size_t(*ref) >= page.pres.fonts.size() || page.pres.fonts[*ref].empty()) return nullptr;
  return &page.pres.fonts[*ref];
}

int base_type(int type) {
  switch (type) {
    case kTitle:
    case kCenterTitle: return kTitle;
    case kBody:
    case kCenterBody:
    case kHalfBody:
    case kQuarterBody: return kBody;
    case kNotes: return kNotes;
    default: return kOther;
  }
}

void apply_style(StyleLevel& out, const TextStyle& style, int level) {
  if (!style.present) return;
  // Levels build on each other: level 2 takes level 0, then 1, then 2, and later values win.
  // `level` must lie within the style's levels, as it is not checked here.
  for (int l = 0; l <= level; ++l) {
    out.para.apply(style.levels[l].para);
    out.chars.apply(style.levels[l].chars);
  }
}

void spacing(std::string& out, const char* tag, int v) {
  out += "<a:";
  out += tag;
  // The sign picks the unit. 90 means 90% and becomes 90000; -48 means 48 master units of 1/576
  // inch and becomes 48 * 25 / 2 = 600, or 6 points. The cap of 158400 is 1584 points.
  if (v >= 0) {
    out += "><a:spcPct";
    attr(out, "val", int64_t(v) * 1000);
  } else {
    out += "><a:spcPts";
    attr(out, "val", std::min<int64_t>(158400, int64_t(-v) * 25 / 2));
  }
  out += "/></a:";
  out += tag;
  out += '>';
}

void solid(std::string& out, const std::string& hex) {
  out += "<a:solidFill><a:srgbClr val=\"" + hex + "\"/></a:solidFill>";
}

}  // namespace

std::string rgb_hex(const Color& c, const Scheme& scheme, uint32_t fallback) {
  uint32_t v = fallback;
  if (c.kind == Color::Kind::Rgb) v = c.rgb;
  else if (c.kind == Color::Kind::Scheme) v = scheme[c.index & 7];
  static const char kHex[] = "0123456789ABCDEF";
  std::string s(6, '0');
  for (int i = 0; i < 6; ++i) s[i] = kHex[(v >> (20 - 4 * i)) & 15];
  return s;
}

StyleLevel resolve_style(const Page& page, int type, int level) {
  StyleLevel s;
  s.para = page.pres.default_para;
  s.chars = page.pres.default_chars;
  // The layers go from general to specific: document defaults, the document's style for the base
  // type, then the master's. Swapping them would let a default override the master.
  int base = base_type(type);
  apply_style(s, page.pres.default_styles[base], level);
  if (page.master) {
    apply_style(s, page.master->styles[base], level);
    if (type >= kCenterBody && type <= kQuarterBody) {
      const TextStyle& over = page.master->styles[type];
      if (over.present) {
        // Only the requested level of the variant style is applied, since the levels below it
        // already came in through the base style.
        s.para.apply(over.levels[level].para);
        s.chars.apply(over.levels[level].chars);
      }
    }
  }
  return s;
}

void write_run_props(std::string& out, const Page& page, const CharProps& c, const char* tag,
                     const std::string& link_rid, const std::string& link_action) {
  out += "<a:";
  out += tag;
  out += " lang=\"en-US\"";
  // Points become hundredths of a point: 18 is written as 1800. A size of 0 or less counts as
  // unset.
  if (c.size && *c.size > 0) attr(out, "sz", std::clamp(*c.size, 1, 4000) * 100);
  if (c.bold) attr(out, "b", *c.bold ? 1 : 0);
  if (c.italic) attr(out, "i", *c.italic ? 1 : 0);
  if (c.underline && *c.underline) out += " u=\"sng\"";
  if (c.position && *c.position) attr(out, "baseline", std::clamp(*c.position, -100, 100) * 1000);
  out += '>';
  // Colour, latin font, east asian font and link must come in this order for the schema.
  if (c.color.set()) solid(out, rgb_hex(c.color, page.scheme, 0));
  if (const std::string* f = font_name(page, c.font)) {
    out += "<a:latin";
    attr(out, "typeface", *f);
    out += "/>";
  }
  if (const std::string* f = font_name(page, c.ea_font)) {
    out += "<a:ea";
    attr(out, "typeface", *f);
    out += "/>";
  }
  if (!link_rid.empty() || !link_action.empty()) {
    out += "<a:hlinkClick r:id=\"" + link_rid + "\"";
    if (!link_action.empty()) attr(out, "action", link_action);
    out += "/>";
  }
  out += "</a:";
  out += tag;
  out += '>';
}

void write_para_props(std::string& out, const Page& page, const ParaProps& p, const CharProps* run_defaults,
                      const char* tag, int level, bool write_level) {
  static const char* const kAlign[] = {"l", "ctr", "r", "just", "dist", "thaiDist", "justLow"};
  out += "<a:";
  out += tag;
  if (p.left_margin) attr(out, "marL", emu(std::max(0, *p.left_margin)));
  // The model measures both values from the frame's edge, DrawingML measures the indent from the
  // margin. A margin of 216 with an indent of 0 gives -216 before conversion, a hanging indent.
  // Both must be known to form the difference.
  if (p.left_margin && p.indent) attr(out, "indent", emu(int64_t(*p.indent) - *p.left_margin));
  if (write_level && level > 0) attr(out, "lvl", level);
  if (p.align && *p.align >= 0 && *p.align <= 6) attr(out, "algn", std::string(kAlign[*p.align]));
  out += '>';
  if (p.line_spacing) spacing(out, "lnSpc", *p.line_spacing);
  if (p.space_before) spacing(out, "spcBef", *p.space_before);
  if (p.space_after) spacing(out, "spcAft", *p.space_after);
  // Three states: bullet on writes its look, bullet off writes buNone, and an unset one writes
  // nothing, so the reader inherits it.
  if (p.bullet && *p.bullet) {
    if (p.bullet_has_color && *p.bullet_has_color && p.bullet_color.set()) {
      out += "<a:buClr><a:srgbClr val=\"" + rgb_hex(p.bullet_color, page.scheme, 0) + "\"/></a:buClr>";
    }
    // A positive size is a percentage of the text, a negative one is in points: -12 is written as
    // 1200.
    if (p.bullet_size && *p.bullet_size > 0) {
      out += "<a:buSzPct";
      attr(out, "val", std::clamp(*p.bullet_size, 25, 400) * 1000);
      out += "/>";
    } else if (p.bullet_size && *p.bullet_size < 0) {
      out += "<a:buSzPts";
      attr(out, "val", std::min(-*p.bullet_size, 4000) * 100);
      out += "/>";
    }
    uint16_t ch = p.bullet_char.value_or(0x2022);
    const std::string* font = font_name(page, p.bullet_font);
    // Symbol fonts store their glyphs in the private-use row F0xx.
    if (ch >= 0xF000 && ch <= 0xF0FF && font) ch = uint16_t(ch - 0xF000);
    // Control characters and single surrogates cannot stand in XML, so a plain bullet replaces
    // them. This has to follow the private-use step, which can itself produce one: 0xF00A becomes
    // 0x0A.
    if (ch < 0x20 || (ch >= 0xD800 && ch < 0xE000)) ch = 0x2022;
    if (font) {
      out += "<a:buFont";
      attr(out, "typeface", *font);
      out += "/>";
    }
    std::string c;
    append_utf8(c, ch);
    out += "<a:buChar";
    attr(out, "char", c);
    out += "/>";
  } else if (p.bullet) {
    out += "<a:buNone/>";
  }
  if (run_defaults) write_run_props(out, page, *run_defaults, "defRPr", {}, {});
  out += "</a:";
  out += tag;
  out += '>';
}

void write_style_levels(std::string& out, const Page& page, int type) {
  for (int level = 0; level < 5; ++level) {
    StyleLevel s = resolve_style(page, type, level);
    std::string tag = "lvl" + std::to_string(level + 1) + "pPr";
    // The element name already states the level, so the lvl attribute is left off.
    write_para_props(out, page, s.para, &s.chars, tag.c_str(), level, false);
  }
}

void write_text_body(std::string& out, Page& page, const Shape& s, const char* tag) {
  out += "<";
  out += tag;
  out += "><a:bodyPr";
  attr(out, "lIns", s.insets[0]);
  attr(out, "tIns", s.insets[1]);
  attr(out, "rIns", s.insets[2]);
  attr(out, "bIns", s.insets[3]);
  if (!s.wrap) out += " wrap=\"none\"";
  else out += " wrap=\"square\"";
  static const char* const kAnchor[] = {"t", "ctr", "b", "t", "ctr", "b", "t", "b", "t", "b"};
  // Anchors outside 0 to 9 fall back to the top; 3 to 5 are 0 to 2 with the text also centred
  // horizontally.
  int a = s.anchor >= 0 && s.anchor <= 9 ? s.anchor : 0;
  out += " anchor=\"";
  out += kAnchor[a];
  out += '"';
  if (a >= 3 && a <= 5) out += " anchorCtr=\"1\"";
  out += " rtlCol=\"0\"><a:noAutofit/></a:bodyPr><a:lstStyle/>";
  // A text body needs at least one paragraph.
  if (s.text.paragraphs.empty()) out += "<a:p><a:endParaRPr lang=\"en-US\"/></a:p>";
  for (const Paragraph& p : s.text.paragraphs) {
    StyleLevel style = resolve_style(page, s.text.type, p.level);
    ParaProps pp = style.para;
    pp.apply(p.props);
    out += "<a:p>";
    write_para_props(out, page, pp, nullptr, "pPr", p.level, true);
    for (const TextRun& r : p.runs) {
      CharProps cp = style.chars;
      cp.apply(r.props);
      std::string rid, action;
      link_target(page, r.link, rid, action);
      if (r.field) {
        bool number = r.field == kSlideNumberField;
        out += number ? "<a:fld id=\"{1D2C3B4A-0001-4E5F-8A9B-0C1D2E3F4A5B}\" type=\"slidenum\">"
                      : "<a:fld id=\"{1D2C3B4A-0002-4E5F-8A9B-0C1D2E3F4A5B}\" type=\"datetime1\">";
        write_run_props(out, page, cp, "rPr", rid, action);
        out += "<a:t>";
        // A page without a number of its own shows the usual placeholder sign instead.
        if (number) out += page.number > 0 ? std::to_string(page.number) : "\u2039#\u203A";
        out += "</a:t></a:fld>";
        continue;
      }
      size_t start = 0;
      // Vertical tabs are line breaks inside a run: "a\vb" gives a run, a break and a run, and
      // empty pieces write no run. The <= lets a trailing tab end through the break below.
      while (start <= r.text.size()) {
        size_t end = r.text.find('\v', start);
        if (end == std::string::npos) end = r.text.size();
        if (end > start) {
          out += "<a:r>";
          write_run_props(out, page, cp, "rPr", rid, action);
          out += "<a:t>";
          xml_escape(out, std::string_view(r.text).substr(start, end - start), false);
          out += "</a:t></a:r>";
        }
        if (end == r.text.size()) break;
        out += "<a:br>";
        // The break carries the run's properties so its line keeps the text size, but not the
        // link.
        write_run_props(out, page, cp, "rPr", {}, {});
        out += "</a:br>";
        start = end + 1;
      }
    }
    CharProps end = style.chars;
    end.apply(p.end_props);
    write_run_props(out, page, end, "endParaRPr", {}, {});
    out += "</a:p>";
  }
  out += "</";
  out += tag;
  out += '>';
}

}  // namespace kova::legacy::ppt
