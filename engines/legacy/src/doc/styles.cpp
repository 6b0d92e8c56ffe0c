/*
 * Decodes a style sheet into doc.styles and folds a style's chain of bases into one set of
 * character properties. read_styles works in three passes: it decodes the slots, then checks base
 * and next links and hands out ids, then cuts loops of bases. The split matters because a style
 * may name one that is stored after it, so a link can be judged only when all types are known.
 * Font indexes are looked up in doc.fonts, which therefore has to be filled first. resolved_chars
 * then needs nothing but the finished styles and defaults.
 */
#include <set>

#include "bytes.h"
#include "doc/tables.h"
#include "text.h"

namespace kova::legacy::doc {

namespace {

// An absent value in b leaves a as it was, so what a base set shows through wherever the derived
// style is silent.
template <class T>
void over(std::optional<T>& a, const std::optional<T>& b) {
  if (b) a = b;
}

void overlay(CharProps& a, const CharProps& b) {
  over(a.bold, b.bold), over(a.italic, b.italic), over(a.strike, b.strike), over(a.dstrike, b.dstrike);
  over(a.caps, b.caps), over(a.small_caps, b.small_caps), over(a.vanish, b.vanish), over(a.outline, b.outline);
  over(a.shadow, b.shadow), over(a.emboss, b.emboss), over(a.imprint, b.imprint), over(a.underline, b.underline);
  over(a.color, b.color), over(a.highlight, b.highlight), over(a.size, b.size), over(a.size_cs, b.size_cs);
  over(a.font_ascii, b.font_ascii), over(a.font_east_asia, b.font_east_asia), over(a.font_hansi, b.font_hansi);
  over(a.font_cs, b.font_cs), over(a.vert_align, b.vert_align), over(a.spacing, b.spacing);
  over(a.position, b.position), over(a.shading, b.shading);
}

// Names Word gives its built-in styles, by sti, where DOCX readers look for them.
const char* builtin_name(int sti) {
  switch (sti) {
    case 0: return "Normal";
    case 1: return "heading 1";
    case 2: return "heading 2";
    case 3: return "heading 3";
    case 4: return "heading 4";
    case 5: return "heading 5";
    case 6: return "heading 6";
    case 7: return "heading 7";
    case 8: return "heading 8";
    case 9: return "heading 9";
    case 65: return "Default Paragraph Font";
    case 105: return "Table Normal";
    case 107: return "No List";
    default: return nullptr;
  }
}

// Keeps only ASCII letters and digits and raises a leading small letter: "heading 1" becomes
// "Heading1". A name with none of these characters becomes "Style".
std::string style_id(const std::string& name, std::set<std::string>& used) {
  std::string id;
  for (unsigned char ch : name)
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) id.push_back(char(ch));
  if (id.empty()) id = "Style";
  if (id[0] >= 'a' && id[0] <= 'z') id[0] = char(id[0] - 32);
  std::string base = id;
  // The number goes on the base, not on the last try, so repeats of "Heading1" become "Heading12",
  // then "Heading13".
  for (int k = 2; used.count(id); ++k) id = base + std::to_string(k);
  used.insert(id);
  return id;
}

}  // namespace

// An istd that is negative or past the table gives an empty chain, and so the document defaults
// alone. The limit of 16 styles also ends the walk if bases form a loop.
CharProps resolved_chars(const Document& doc, int istd) {
  std::vector<int> chain;
  for (int i = istd; i >= 0 && size_t(i) < doc.styles.size() && chain.size() < 16; i = doc.styles[i].base)
    chain.push_back(i);
  CharProps out = doc.default_chars;
  // The chain was gathered from the style up to its root, so it is applied backwards: the nearest
  // style has the last word.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) overlay(out, doc.styles[*it].chars);
  return out;
}

void read_styles(const uint8_t* p, size_t n, Document& doc, Unmapped& unmapped) {
  Cursor c(p, n);
  uint16_t cb_stshi = c.u16();
  const uint8_t* stshi = c.bytes(cb_stshi);
  // The three font indexes read below lie at offsets 12, 14 and 16, hence at least 18 bytes.
  if (!stshi || cb_stshi < 18) return;
  uint16_t cstd = le16(stshi);
  uint16_t cb_base = le16(stshi + 2);
  for (int k = 0; k < 3; ++k) {
    uint16_t ftc = le16(stshi + 12 + 2 * k);
    if (ftc >= doc.fonts.size()) continue;
    (k == 0 ? doc.default_chars.font_ascii : k == 1 ? doc.default_chars.font_east_asia : doc.default_chars.font_hansi) =
        doc.fonts[ftc].name;
  }
  // Reserved for the paragraph style with sti 0; another style whose name reduces to it becomes
  // "Normal2".
  std::set<std::string> used_ids{"Normal"};
  doc.styles.resize(cstd);
  for (uint16_t istd = 0; istd < cstd && c.ok(); ++istd) {
    uint16_t cb = c.u16();
    const uint8_t* std = c.bytes(cb);
    Style& st = doc.styles[istd];
    st.istd = istd;
    st.type = 0;
    // An empty slot ends here with type 0 but keeps its index, since other styles refer to it by
    // number. The test also ensures that the fixed fields and the name length at cb_base lie
    // inside the record.
    if (!std || cb < cb_base + 2 || cb_base < 10) continue;
    st.sti = le16(std) & 0xFFF;
    st.type = le16(std + 2) & 0xF;
    // Type and base share one word: 0x0021 is type 1 based on style 2. 0xFFF stands for no style.
    int base = le16(std + 2) >> 4;
    int next = le16(std + 4) >> 4;
    int cupx = le16(std + 4) & 0xF;
    st.base = base == 0xFFF || base == istd ? -1 : base;
    st.next = next == 0xFFF ? -1 : next;
    Cursor s(std, cb);
    s.seek(cb_base);
    uint16_t cch = s.u16();
    std::u16string name;
    for (uint16_t i = 0; i < cch && s.ok(); ++i) name.push_back(char16_t(s.u16()));
    s.skip(2);
    st.name = utf16_to_utf8(name);
    if (const char* b = builtin_name(st.sti)) st.name = b;
    if (st.name.empty()) st.name = "Style " + std::to_string(istd);
    std::vector<std::pair<const uint8_t*, size_t>> upx;
    for (int u = 0; u < cupx && s.ok(); ++u) {
      // Each block starts at an even offset within the style record; without this step an odd
      // length would shift all blocks after it.
      if (s.pos() % 2) s.skip(1);
      uint16_t len = s.u16();
      const uint8_t* d = s.bytes(len);
      if (d) upx.emplace_back(d, len);
    }
    auto chars = [&](const std::pair<const uint8_t*, size_t>& u) {
      for (const Sprm& sp : parse_grpprl(u.first, u.second))
        if (!apply_char(st.chars, sp, doc.fonts, nullptr) && !sprm_is_silent(sp.code)) unmapped.add(sp.code);
    };
    auto paras = [&](const std::pair<const uint8_t*, size_t>& u) {
      // Two bytes come before the sprms in a paragraph block and are skipped.
      if (u.second < 2) return;
      for (const Sprm& sp : parse_grpprl(u.first + 2, u.second - 2))
        if (!apply_para(st.para, sp) && !sprm_is_silent(sp.code)) unmapped.add(sp.code);
    };
    // The type decides which block holds what: a table style's first block is passed over, and
    // type 4 has none read.
    if (st.type == 1 && upx.size() >= 2) paras(upx[0]), chars(upx[1]);
    else if (st.type == 2 && !upx.empty()) chars(upx[0]);
    else if (st.type == 3 && upx.size() >= 3) paras(upx[1]), chars(upx[2]);
  }
  for (Style& st : doc.styles) {
    if (st.type < 1 || st.type > 4) {
      st.type = 0, st.base = st.next = -1;
      continue;
    }
    // Needs the types from the first pass. An empty slot has type 0, so a link to one is dropped
    // here too.
    if (st.base >= int(doc.styles.size()) || (st.base >= 0 && doc.styles[st.base].type != st.type)) st.base = -1;
    if (st.next >= int(doc.styles.size()) || (st.next >= 0 && doc.styles[st.next].type != st.type)) st.next = -1;
    st.id = st.sti == 0 && st.type == 1 ? "Normal" : style_id(st.name, used_ids);
  }
  // A loop of bases would send readers round it forever: cut it.
  for (Style& st : doc.styles) {
    // Without a loop, a chain among n styles takes at most n - 1 steps, so a count above n proves
    // one.
    int steps = 0;
    for (int b = st.base; b >= 0 && steps <= int(doc.styles.size()); b = doc.styles[b].base) ++steps;
    if (steps > int(doc.styles.size())) st.base = -1;
  }
}

}  // namespace kova::legacy::doc
