/*
 * Decodes property records in which a 32-bit mask tells which fields follow. Fields missing from
 * the mask stay unset, so apply can lay one set of properties over another. read_style_runs and
 * read_master_style call the two exception readers in turn on one shared Cursor. Each reader must
 * therefore consume exactly the bytes its mask announces, even for values nobody keeps, or
 * everything after it is misread.
 */
#include "ppt/text_props.h"

namespace kova::legacy::ppt {

// Only fields set in o replace the present ones, so calls must run from the most general set to
// the most specific.
void CharProps::apply(const CharProps& o) {
  if (o.bold) bold = o.bold;
  if (o.italic) italic = o.italic;
  if (o.underline) underline = o.underline;
  if (o.font) font = o.font;
  if (o.ea_font) ea_font = o.ea_font;
  if (o.size) size = o.size;
  if (o.position) position = o.position;
  if (o.color.set()) color = o.color;
}

void ParaProps::apply(const ParaProps& o) {
  if (o.bullet) bullet = o.bullet;
  if (o.bullet_char) bullet_char = o.bullet_char;
  if (o.bullet_font) bullet_font = o.bullet_font;
  if (o.bullet_size) bullet_size = o.bullet_size;
  if (o.bullet_has_color) bullet_has_color = o.bullet_has_color;
  if (o.bullet_color.set()) bullet_color = o.bullet_color;
  if (o.align) align = o.align;
  if (o.line_spacing) line_spacing = o.line_spacing;
  if (o.space_before) space_before = o.space_before;
  if (o.space_after) space_after = o.space_after;
  if (o.left_margin) left_margin = o.left_margin;
  if (o.indent) indent = o.indent;
}

// Index 0xFE takes the three colour bytes, 0 to 7 picks a scheme colour, and other values return a
// default Color.
Color color_from_index(uint32_t v) {
  Color c;
  uint8_t index = uint8_t(v >> 24);
  if (index == 0xFE) {
    c.kind = Color::Kind::Rgb;
    // Red sits in the low byte and has to move to the top: 0xFE332211 gives 0x112233.
    c.rgb = (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
  } else if (index < 8) {
    c.kind = Color::Kind::Scheme;
    c.index = index;
  }
  return c;
}

Color color_from_colorref(uint32_t v) {
  Color c;
  uint8_t flags = uint8_t(v >> 24);
  if (flags & 0x08) {  // fSchemeIndex: the red byte is the scheme index
    c.kind = Color::Kind::Scheme;
    c.index = uint8_t(v & 0x7);
  } else if (flags & 0x10) {
    // A system colour index cannot be resolved here; black is the usual one.
    c.kind = Color::Kind::Rgb;
  } else {
    c.kind = Color::Kind::Rgb;
    c.rgb = (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
  }
  return c;
}

bool read_para_exception(Cursor& c, ParaProps& p) {
  uint32_t m = c.u32();
  // One flags word serves all four low bits. A mask of 0x2 still consumes the word, though it sets
  // nothing.
  if (m & 0xF) {
    uint16_t flags = c.u16();
    if (m & 0x1) p.bullet = (flags & 0x1) != 0;
    if (m & 0x4) p.bullet_has_color = (flags & 0x4) != 0;
  }
  // From here the fields follow their order in the record, not the order of their mask bits, so
  // these lines cannot be rearranged.
  if (m & 0x80) p.bullet_char = c.u16();
  if (m & 0x10) p.bullet_font = c.u16();
  if (m & 0x40) p.bullet_size = int16_t(c.u16());
  if (m & 0x20) p.bullet_color = color_from_index(c.u32());
  if (m & 0x800) p.align = c.u16();
  if (m & 0x1000) p.line_spacing = int16_t(c.u16());
  if (m & 0x2000) p.space_before = int16_t(c.u16());
  if (m & 0x4000) p.space_after = int16_t(c.u16());
  if (m & 0x100) p.left_margin = int16_t(c.u16());
  if (m & 0x400) p.indent = int16_t(c.u16());
  if (m & 0x8000) c.u16();  // default tab size
  if (m & 0x100000) {
    uint16_t n = c.u16();
    c.skip(size_t(n) * 4);
  }
  if (m & 0x10000) c.u16();             // font alignment
  // Three mask bits share a single word, so it is read once however many of them are set.
  if (m & 0xE0000) c.u16();             // wrap flags
  if (m & 0x200000) c.u16();            // text direction
  return c.ok();
}

bool read_char_exception(Cursor& c, CharProps& p) {
  uint32_t m = c.u32();
  if (m & 0x3EB7) {  // bold, italic, underline, shadow, fehint, kumi, emboss, style bits
    uint16_t style = c.u16();
    if (m & 0x1) p.bold = (style & 0x1) != 0;
    if (m & 0x2) p.italic = (style & 0x2) != 0;
    if (m & 0x4) p.underline = (style & 0x4) != 0;
  }
  if (m & 0x10000) p.font = c.u16();
  if (m & 0x200000) p.ea_font = c.u16();
  if (m & 0x400000) c.u16();  // ANSI font
  if (m & 0x800000) c.u16();  // symbol font
  if (m & 0x20000) p.size = c.u16();
  if (m & 0x40000) p.color = color_from_index(c.u32());
  if (m & 0x80000) p.position = int16_t(c.u16());
  if (m & 0x100000) c.u32();  // pp10 run id
  if (m & 0x1000000) c.u16();
  if (m & 0x2000000) c.u16();
  if (m & 0x4000000) c.u32();
  return c.ok();
}

bool read_style_runs(const Record& r, size_t text_length, std::vector<ParaRun>& paras,
                     std::vector<CharRun>& chars) {
  Cursor c(r.body, r.size);
  // A text of 5 units needs runs that cover 6.
  size_t need = text_length + 1;
  for (size_t covered = 0; covered < need && c.left() > 0;) {
    ParaRun run;
    run.count = c.u32();
    run.level = c.u16();
    // A run with a zero count is refused because it would not advance covered. Runs pushed earlier
    // stay in the caller's vector.
    if (!read_para_exception(c, run.props) || run.count == 0) return false;
    covered += run.count;
    paras.push_back(run);
  }
  // Character runs start where the paragraph runs stopped, so the first loop has to finish at the
  // right byte.
  for (size_t covered = 0; covered < need && c.left() > 0;) {
    CharRun run;
    run.count = c.u32();
    if (!read_char_exception(c, run.props) || run.count == 0) return false;
    covered += run.count;
    chars.push_back(run);
  }
  return true;
}

bool read_master_style(const Record& r, TextStyle& out) {
  Cursor c(r.body, r.size);
  uint16_t levels = c.u16();
  if (levels > 5) return false;
  for (uint16_t i = 0; i < levels; ++i) {
    size_t level = i;
    // Lower instances store no level number, and the position in the record is the level.
    if (r.instance >= 5) level = c.u16();
    StyleLevel s;
    if (!read_para_exception(c, s.para) || !read_char_exception(c, s.chars)) return false;
    // A level above 4 is still decoded to keep the cursor in step, then dropped.
    if (level < 5) out.levels[level] = s;
  }
  out.present = true;
  return c.ok();
}

bool read_ruler(const Record& r, Ruler& out) {
  Cursor c(r.body, r.size);
  uint32_t m = c.u32();
  if (m & 0x2) c.u16();
  if (m & 0x1) c.u16();
  if (m & 0x4) {
    uint16_t n = c.u16();
    c.skip(size_t(n) * 4);
  }
  for (int i = 0; i < 5; ++i) {
    // Margin and indent alternate level by level. Level 2, for example, uses bits 0x20 and 0x400.
    if (m & (0x8u << i)) out.left_margin[i] = int16_t(c.u16());
    if (m & (0x100u << i)) out.indent[i] = int16_t(c.u16());
  }
  return c.ok();
}

}  // namespace kova::legacy::ppt
