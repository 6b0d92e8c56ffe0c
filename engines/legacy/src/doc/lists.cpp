/*
 * Reads the list definitions and the overrides that refer to them. Both tables keep their
 * fixed-size heads together and the variable-length level data after them, so each is read in two
 * passes over one cursor, and the level data must be consumed in exactly the order of the heads.
 * Character properties are applied with doc.fonts, so the font table should be filled beforehand.
 */
#include "bytes.h"
#include "doc/tables.h"
#include "text.h"

namespace kova::legacy::doc {

namespace {

// Null means the code has no mapping here; read_level then falls back to decimal.
const char* number_format(uint8_t nfc) {
  switch (nfc) {
    case 0: return "decimal";
    case 1: return "upperRoman";
    case 2: return "lowerRoman";
    case 3: return "upperLetter";
    case 4: return "lowerLetter";
    case 5: return "ordinal";
    case 6: return "cardinalText";
    case 7: return "ordinalText";
    case 14: return "decimalFullWidth";
    case 18: return "decimalEnclosedCircle";
    case 22: return "decimalZero";
    case 23: return "bullet";
    case 24: return "ganada";
    case 25: return "chosung";
    case 26: return "decimalEnclosedFullstop";
    case 27: return "decimalEnclosedParen";
    case 29: return "ideographDigital";
    case 30: return "japaneseCounting";
    case 12: return "aiueo";
    case 13: return "iroha";
    case 20: return "aiueoFullWidth";
    case 21: return "irohaFullWidth";
    case 41: return "koreanDigital";
    case 42: return "koreanCounting";
    case 43: return "koreanLegal";
    case 44: return "koreanDigital2";
    case 255: return "none";
    default: return nullptr;
  }
}

// One LVL: its fixed part, paragraph and character sprms, and number text.
bool read_level(Cursor& c, const Document& doc, Level& lvl, Unmapped& unmapped) {
  const uint8_t* f = c.bytes(28);
  if (!f) return false;
  lvl.start = int32_t(le32(f));
  const char* fmt = number_format(f[4]);
  lvl.fmt = fmt ? fmt : "decimal";
  static const char* const kJc[] = {"left", "center", "right", "both"};
  lvl.jc = kJc[f[5] & 3];
  uint8_t follow = f[15];
  lvl.suffix = follow == 0 ? "tab" : follow == 1 ? "space" : "nothing";
  uint8_t cb_chpx = f[24], cb_papx = f[25];
  // The paragraph properties come first in the data, although their size is the later of the two
  // size bytes.
  const uint8_t* papx = c.bytes(cb_papx);
  const uint8_t* chpx = c.bytes(cb_chpx);
  uint16_t cch = c.u16();
  const uint8_t* xst = c.bytes(size_t(cch) * 2);
  if (!c.ok()) return false;
  for (const Sprm& s : parse_grpprl(papx, cb_papx))
    if (!apply_para(lvl.para, s) && !sprm_is_silent(s.code)) unmapped.add(s.code);
  for (const Sprm& s : parse_grpprl(chpx, cb_chpx))
    if (!apply_char(lvl.chars, s, doc.fonts, nullptr) && !sprm_is_silent(s.code)) unmapped.add(s.code);
  // Characters 0-8 of the number text stand for the level numbers.
  std::u16string text;
  for (uint16_t i = 0; i < cch; ++i) {
    char16_t ch = char16_t(le16(xst + 2 * i));
    // The digit is one higher than the stored value: the units 0, '.', 1 become "%1.%2". Bullet
    // text is copied as it is, since its characters are symbols rather than placeholders.
    if (ch < 9 && lvl.fmt != "bullet") {
      text += u'%';
      text += char16_t(u'1' + ch);
    } else {
      text += ch;
    }
  }
  lvl.text = utf16_to_utf8(text);
  return true;
}

}  // namespace

void read_lists(const uint8_t* lst, size_t lst_size, const uint8_t* lfo, size_t lfo_size, Document& doc,
                Unmapped& unmapped) {
  if (lst && lst_size >= 2) {
    Cursor c(lst, lst_size);
    int16_t count = int16_t(c.u16());
    // Collects one flag per list and is indexed in step with doc.lists, which therefore has to be
    // empty on entry.
    std::vector<bool> simple;
    for (int i = 0; i < count && c.ok(); ++i) {
      const uint8_t* f = c.bytes(28);
      if (!f) break;
      ListDef def;
      def.lsid = le32(f);
      doc.lists.push_back(def);
      simple.push_back(f[26] & 1);
    }
    for (size_t i = 0; i < doc.lists.size() && c.ok(); ++i) {
      // A simple list stores one level, any other nine; a wrong number here would misplace every
      // level that follows.
      int levels = simple[i] ? 1 : 9;
      for (int k = 0; k < levels; ++k) {
        Level lvl;
        if (!read_level(c, doc, lvl, unmapped)) break;
        doc.lists[i].levels.push_back(std::move(lvl));
      }
    }
  }
  if (lfo && lfo_size >= 4) {
    Cursor c(lfo, lfo_size);
    int32_t count = int32_t(c.u32());
    std::vector<int> clfolvl;
    for (int32_t i = 0; i < count && i < 0x7FFF && c.ok(); ++i) {
      const uint8_t* f = c.bytes(16);
      if (!f) break;
      ListOverride o;
      uint32_t lsid = le32(f);
      // Lists are matched by lsid, not by position. An override without a match keeps list at -1
      // but is still added, because numId is derived from its index.
      for (size_t k = 0; k < doc.lists.size(); ++k)
        if (doc.lists[k].lsid == lsid) o.list = int(k);
      doc.overrides.push_back(o);
      clfolvl.push_back(f[12]);
    }
    for (size_t i = 0; i < doc.overrides.size() && c.ok(); ++i) {
      c.skip(4);  // cp
      for (int k = 0; k < clfolvl[i] && c.ok(); ++k) {
        int32_t start = int32_t(c.u32());
        uint32_t flags = c.u32();
        int level = flags & 0xF;
        // The low four bits are the level and 0x10 says that start applies: flags 0x12 with start
        // 5 records (2, 5).
        if (flags & 0x10) doc.overrides[i].starts.emplace_back(level, start);
        if (flags & 0x20) {
          Level ignored;
          // A full level follows in the data and has to be read to reach the next entry, even
          // though its result is not kept.
          if (!read_level(c, doc, ignored, unmapped)) break;
        }
      }
    }
  }
}

}  // namespace kova::legacy::doc
