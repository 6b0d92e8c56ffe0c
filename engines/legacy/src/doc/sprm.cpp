#include "doc/sprm.h"

#include <cstdio>

#include "bytes.h"

namespace kova::legacy::doc {

uint16_t Sprm::u16() const { return len >= 2 ? le16(op) : len == 1 ? op[0] : 0; }
uint32_t Sprm::u32() const { return len >= 4 ? le32(op) : u16(); }

std::vector<Sprm> parse_grpprl(const uint8_t* p, size_t n) {
  std::vector<Sprm> out;
  size_t i = 0;
  while (i + 2 <= n) {
    Sprm s;
    s.code = le16(p + i);
    i += 2;
    size_t left = n - i;
    size_t len = 0, skip = 0;
    switch (s.code >> 13) {
      case 0: case 1: len = 1; break;
      case 2: case 4: case 5: len = 2; break;
      case 3: len = 4; break;
      case 7: len = 3; break;
      default:
        if (s.code == 0xD608 || s.code == 0xD606) {
          if (left < 2) return out;
          uint16_t cb = le16(p + i);
          skip = 2;
          len = cb ? cb - 1 : 0;
        } else if (s.code == 0xC615 && left >= 1 && p[i] == 255) {
          // Tab changes too long for a one-byte count: deletions (position and
          // close range) then additions (position and descriptor).
          size_t k = i + 1;
          if (k >= n) return out;
          size_t del = p[k];
          k += 1 + del * 4;
          if (k >= n) return out;
          size_t add = p[k];
          k += 1 + add * 3;
          skip = 1;
          len = k - i - 1;
        } else {
          if (left < 1) return out;
          len = p[i];
          skip = 1;
        }
    }
    if (skip + len > left) return out;
    s.op = p + i + skip;
    s.len = len;
    i += skip + len;
    out.push_back(s);
  }
  return out;
}

void Unmapped::add(uint16_t code) {
  for (auto& c : codes)
    if (c.first == code) {
      ++c.second;
      return;
    }
  codes.emplace_back(code, 1);
}

namespace {

const char* const kIco[17] = {"auto", "000000", "0000FF", "00FFFF", "00FF00", "FF00FF", "FF0000", "FFFF00", "FFFFFF",
                              "000080", "008080", "008000", "800080", "800000", "808000", "808080", "C0C0C0"};
const char* const kHighlight[17] = {"none", "black", "blue", "cyan", "green", "magenta", "red", "yellow", "white",
                                    "darkBlue", "darkCyan", "darkGreen", "darkMagenta", "darkRed", "darkYellow",
                                    "darkGray", "lightGray"};

std::string underline(uint8_t kul) {
  switch (kul) {
    case 0: return "none";
    case 1: return "single";
    case 2: return "words";
    case 3: return "double";
    case 4: return "dotted";
    case 6: return "thick";
    case 7: return "dash";
    case 9: return "dotDash";
    case 10: return "dotDotDash";
    case 11: return "wave";
    case 20: return "dottedHeavy";
    case 23: return "dashedHeavy";
    case 25: return "dashDotHeavy";
    case 26: return "dashDotDotHeavy";
    case 27: return "wavyHeavy";
    case 39: return "dashLong";
    case 43: return "wavyDouble";
    case 55: return "dashLongHeavy";
    default: return "single";
  }
}

const char* border_style(uint8_t type) {
  switch (type) {
    case 0: case 0xFF: return nullptr;
    case 1: case 5: return "single";
    case 2: return "thick";
    case 3: return "double";
    case 6: return "dotted";
    case 7: return "dashed";
    case 8: return "dotDash";
    case 9: return "dotDotDash";
    case 10: return "triple";
    case 11: return "thinThickSmallGap";
    case 12: return "thickThinSmallGap";
    case 13: return "thinThickThinSmallGap";
    case 14: return "thinThickMediumGap";
    case 15: return "thickThinMediumGap";
    case 16: return "thinThickThinMediumGap";
    case 17: return "thinThickLargeGap";
    case 18: return "thickThinLargeGap";
    case 19: return "thinThickThinLargeGap";
    case 20: return "wave";
    case 21: return "doubleWave";
    case 22: return "dashSmallGap";
    case 23: return "dashDotStroked";
    case 24: return "threeDEmboss";
    case 25: return "threeDEngrave";
    case 26: return "outset";
    case 27: return "inset";
    default: return "single";
  }
}

// Toggle operands: 0 off, 1 on, 0x80 as the style, 0x81 the style's opposite.
void toggle(std::optional<bool>& field, uint8_t v, const std::optional<bool>* style) {
  if (v == 0x80) field.reset();
  else if (v == 0x81) field = !(style && style->value_or(false));
  else field = v != 0;
}

std::string font_name(const std::vector<Font>& fonts, uint16_t ftc) {
  return ftc < fonts.size() ? fonts[ftc].name : std::string();
}

}  // namespace

std::string ico_color(int ico) { return ico >= 0 && ico < 17 ? kIco[ico] : "auto"; }

std::string colorref(uint32_t cv) {
  if ((cv >> 24) == 0xFF) return "auto";
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", cv & 0xFF, (cv >> 8) & 0xFF, (cv >> 16) & 0xFF);
  return buf;
}

std::string shd80_fill(uint16_t shd) {
  int fore = shd & 0x1F, back = (shd >> 5) & 0x1F, pat = shd >> 10;
  int ico = pat == 1 ? fore : pat == 0 ? back : fore;
  return ico == 0 || ico > 16 ? "" : kIco[ico];
}

std::string shd_fill(const uint8_t* p) {
  uint32_t fore = le32(p), back = le32(p + 4);
  uint16_t pat = le16(p + 8);
  uint32_t cv = pat == 1 ? fore : back;
  std::string c = colorref(cv);
  return c == "auto" ? "" : c;
}

std::optional<Border> brc80(const uint8_t* p) {
  if (le32(p) == 0xFFFFFFFFu) return std::nullopt;
  const char* st = border_style(p[1]);
  if (!st) return std::nullopt;
  return Border{st, p[0] ? p[0] : 2, ico_color(p[2]), p[3] & 0x1F};
}

std::optional<Border> brc(const uint8_t* p) {
  const char* st = border_style(p[5]);
  if (!st || le32(p + 4) == 0xFFFFFFFFu) return std::nullopt;
  return Border{st, p[4] ? p[4] : 2, colorref(le32(p)), p[6] & 0x1F};
}

bool apply_char(CharProps& p, const Sprm& s, const std::vector<Font>& fonts, const CharProps* style) {
  const uint8_t v = s.u8();
  switch (s.code) {
    case 0x0835: toggle(p.bold, v, style ? &style->bold : nullptr); return true;
    case 0x0836: toggle(p.italic, v, style ? &style->italic : nullptr); return true;
    case 0x0837: toggle(p.strike, v, style ? &style->strike : nullptr); return true;
    case 0x0838: toggle(p.outline, v, style ? &style->outline : nullptr); return true;
    case 0x0839: toggle(p.shadow, v, style ? &style->shadow : nullptr); return true;
    case 0x083A: toggle(p.small_caps, v, style ? &style->small_caps : nullptr); return true;
    case 0x083B: toggle(p.caps, v, style ? &style->caps : nullptr); return true;
    case 0x083C: toggle(p.vanish, v, style ? &style->vanish : nullptr); return true;
    case 0x0858: toggle(p.emboss, v, style ? &style->emboss : nullptr); return true;
    case 0x0854: toggle(p.imprint, v, style ? &style->imprint : nullptr); return true;
    case 0x2A53: toggle(p.dstrike, v, style ? &style->dstrike : nullptr); return true;
    case 0x2A3E: p.underline = underline(v); return true;
    case 0x2A42: p.color = ico_color(v); return true;
    case 0x6870: p.color = colorref(s.u32()); return true;
    case 0x4A43: p.size = s.u16(); return true;
    case 0x4A61: p.size_cs = s.u16(); return true;
    case 0x2A48: p.vert_align = v == 1 ? "superscript" : v == 2 ? "subscript" : "baseline"; return true;
    case 0x4A4F: p.font_ascii = font_name(fonts, s.u16()); return true;
    case 0x4A50: p.font_east_asia = font_name(fonts, s.u16()); return true;
    case 0x4A51: p.font_hansi = font_name(fonts, s.u16()); return true;
    case 0x4A5E: p.font_cs = font_name(fonts, s.u16()); return true;
    case 0x2A0C: p.highlight = v < 17 ? kHighlight[v] : "none"; return true;
    case 0x4A30: p.style = s.u16(); return true;
    case 0x8840: p.spacing = s.i16(); return true;
    case 0x4845: p.position = s.i16(); return true;
    case 0x4866: {
      std::string f = shd80_fill(s.u16());
      if (!f.empty()) p.shading = f;
      return true;
    }
    case 0xCA71:
      if (s.len >= 10) {
        std::string f = shd_fill(s.op);
        if (!f.empty()) p.shading = f;
      }
      return true;
    case 0x486D: case 0x4873: p.lang = s.u16(); return true;
    case 0x486E: case 0x4874: p.lang_east_asia = s.u16(); return true;
    default: return false;
  }
}

bool apply_para(ParaProps& p, const Sprm& s) {
  static const char* const kJc[] = {"left", "center", "right", "both", "distribute", "mediumKashida", "numTab",
                                    "highKashida", "lowKashida", "thaiDistribute"};
  switch (s.code) {
    case 0x2403: case 0x2461: p.jc = s.u8() < 10 ? kJc[s.u8()] : "left"; return true;
    case 0x2405: p.keep = s.u8() != 0; return true;
    case 0x2406: p.keep_next = s.u8() != 0; return true;
    case 0x2407: p.page_break_before = s.u8() != 0; return true;
    case 0x2431: p.widow = s.u8() != 0; return true;
    case 0x246D: p.contextual = s.u8() != 0; return true;
    case 0x242A: p.no_hyphenation = s.u8() != 0; return true;
    case 0x260A: p.ilvl = s.u8(); return true;
    case 0x460B: p.ilfo = s.i16(); return true;
    case 0x840E: case 0x845D: p.ind_right = s.i16(); return true;
    case 0x840F: case 0x845E: p.ind_left = s.i16(); return true;
    case 0x8411: case 0x8460: p.ind_first = s.i16(); return true;
    case 0x6412: {
      if (s.len < 4) return true;
      int16_t line = int16_t(le16(s.op));
      bool mult = le16(s.op + 2) != 0;
      if (mult) p.line = line, p.line_rule = "auto";
      else if (line < 0) p.line = -line, p.line_rule = "exact";
      else p.line = line, p.line_rule = "atLeast";
      return true;
    }
    case 0xA413: p.before = s.u16(); return true;
    case 0xA414: p.after = s.u16(); return true;
    case 0x2640: p.outline = s.u8(); return true;
    case 0x442D: {
      std::string f = shd80_fill(s.u16());
      if (!f.empty()) p.shading = f;
      return true;
    }
    case 0xC64D:
      if (s.len >= 10) {
        std::string f = shd_fill(s.op);
        if (!f.empty()) p.shading = f;
      }
      return true;
    case 0x6424: if (s.len >= 4) p.top = brc80(s.op); return true;
    case 0x6425: if (s.len >= 4) p.left = brc80(s.op); return true;
    case 0x6426: if (s.len >= 4) p.bottom = brc80(s.op); return true;
    case 0x6427: if (s.len >= 4) p.right = brc80(s.op); return true;
    case 0xC64E: if (s.len >= 8) p.top = brc(s.op); return true;
    case 0xC64F: if (s.len >= 8) p.left = brc(s.op); return true;
    case 0xC650: if (s.len >= 8) p.bottom = brc(s.op); return true;
    case 0xC651: if (s.len >= 8) p.right = brc(s.op); return true;
    case 0xC60D: case 0xC615: {
      // Deletions then additions; a deleted stop becomes a "clear" stop.
      Cursor c(s.op, s.len);
      uint8_t del = c.u8();
      for (int i = 0; i < del && c.ok(); ++i) p.tabs.push_back({int16_t(c.u16()), "clear", ""});
      if (s.code == 0xC615) c.skip(size_t(del) * 2);
      uint8_t add = c.u8();
      std::vector<int> pos;
      for (int i = 0; i < add && c.ok(); ++i) pos.push_back(int16_t(c.u16()));
      static const char* const kAlign[] = {"left", "center", "right", "decimal", "bar", "left", "left", "left"};
      static const char* const kLeader[] = {"", "dot", "hyphen", "underscore", "heavy", "middleDot", "", ""};
      for (int i = 0; i < add && c.ok(); ++i) {
        uint8_t tbd = c.u8();
        if (!c.ok()) break;
        p.tabs.push_back({pos[i], kAlign[tbd & 7], kLeader[(tbd >> 3) & 7]});
      }
      return true;
    }
    default: return false;
  }
}

bool apply_section(Section& sec, const Sprm& s) {
  switch (s.code) {
    case 0x3009: {
      static const char* const kBk[] = {"continuous", "nextColumn", "nextPage", "evenPage", "oddPage"};
      sec.break_type = s.u8() < 5 ? kBk[s.u8()] : "nextPage";
      return true;
    }
    case 0xB01F: sec.page_w = s.u16(); return true;
    case 0xB020: sec.page_h = s.u16(); return true;
    case 0xB021: sec.left = s.u16(); return true;
    case 0xB022: sec.right = s.u16(); return true;
    case 0x9023: sec.top = s.i16(); return true;
    case 0x9024: sec.bottom = s.i16(); return true;
    case 0xB025: sec.gutter = s.u16(); return true;
    case 0xB017: sec.header = s.u16(); return true;
    case 0xB018: sec.footer = s.u16(); return true;
    case 0x301D: sec.landscape = s.u8() == 2; return true;
    case 0x500B: sec.columns = s.u16() + 1; return true;
    case 0x900C: sec.column_space = s.u16(); return true;
    case 0x300A: sec.title_page = s.u8() != 0; return true;
    case 0x501C: sec.page_start = s.u16(); return true;
    default: return false;
  }
}

bool sprm_is_silent(uint16_t code) {
  switch (code) {
    case 0x0800: case 0x0801: case 0x0802: case 0x0806: case 0x080A: case 0x0855: case 0x085A: case 0x6A03:
    case 0x0875: case 0x0882: case 0x286F: case 0x485F: case 0x6815: case 0x6816: case 0x6817: case 0x4852:
    case 0x6467: case 0x6464: case 0x6465: case 0x0868: case 0x085C: case 0x085D: case 0x2416: case 0x2417:
    case 0x6649: case 0x244B: case 0x244C: case 0x2433: case 0x2434: case 0x2435: case 0x2436: case 0x2437:
    case 0x2438: case 0x2439: case 0x243A: case 0x4455: case 0x2441: case 0x2443: case 0x2444: case 0x6646:
    case 0x2462: case 0x484B: case 0xC63E: case 0x6A09: case 0x4856: case 0x3006:
    case 0x3228: case 0x5032: case 0x5033: case 0x5400: case 0x0203: case 0x3000: case 0x3001: case 0x5015:
    case 0x5026: case 0x3013: case 0x3014: case 0x5016: case 0x5017: case 0x7030: case 0x5031: case 0x3005:
    case 0x301A: case 0x3012: case 0x3010: case 0xD234: case 0xD235: case 0xD236: case 0xD237: case 0x5239:
    case 0x303C: case 0x3229: case 0x300E: case 0x3011: case 0x3019: case 0x500A: case 0x2A34:
      return true;
    default: return false;
  }
}

}  // namespace kova::legacy::doc
