#include "doc/reader.h"

#include <cstdio>

#include "bytes.h"
#include "doc/codepage.h"
#include "doc/drawing.h"
#include "doc/fib.h"
#include "doc/fkp.h"
#include "doc/pieces.h"
#include "doc/story.h"
#include "doc/tables.h"
#include "text.h"

namespace kova::legacy::doc {

namespace {

constexpr char kEncrypted[] = "encrypted/obfuscated DOC is unsupported";

struct Streams {
  std::vector<uint8_t> word, table, data;
  bool has_data = false;
};

bool load(const Cfb& cfb, const Fib* fib, Streams& s, std::string& error) {
  const CfbEntry* w = cfb.find("WordDocument");
  if (!w || !cfb.read(*w, s.word, &error)) {
    if (error.empty()) error = "no WordDocument stream";
    return false;
  }
  if (!fib) return true;
  const char* name = fib->table1 ? "1Table" : "0Table";
  const CfbEntry* t = cfb.find(name);
  if (!t || !cfb.read(*t, s.table, &error)) {
    error = std::string("the ") + name + " stream is missing or damaged";
    return false;
  }
  if (const CfbEntry* d = cfb.find("Data"); d && d->is_stream) s.has_data = cfb.read(*d, s.data, &error);
  error.clear();
  return true;
}

// A structure of the Table stream by its FIB entry; null when absent or out of bounds.
const uint8_t* table_part(const Fib& fib, const Streams& s, int index, size_t& size) {
  size = fib.lcb[index];
  if (size == 0 || uint64_t(fib.fc[index]) + size > s.table.size()) return size = 0, nullptr;
  return s.table.data() + fib.fc[index];
}

// The character positions of a PLC (n + 1 positions then n entries of cb bytes).
size_t plc_count(size_t size, size_t cb) { return size < 4 ? 0 : (size - 4) / (4 + cb); }

void read_sections(const Fib& fib, const Streams& s, Context& ctx, Unmapped& unmapped) {
  Document& doc = *ctx.doc;
  size_t size;
  const uint8_t* plc = table_part(fib, s, kPlcfSed, size);
  size_t n = plc ? plc_count(size, 12) : 0;
  for (size_t i = 0; i < n; ++i) {
    Section sec;
    uint32_t end = le32(plc + 4 * (i + 1));
    uint32_t fc = le32(plc + 4 * (n + 1) + 12 * i + 2);
    if (fc != 0xFFFFFFFFu && uint64_t(fc) + 2 <= s.word.size()) {
      size_t cb = le16(s.word.data() + fc);
      if (fc + 2 + cb <= s.word.size())
        for (const Sprm& sp : parse_grpprl(s.word.data() + fc + 2, cb)) {
          if (!apply_section(sec, sp) && !sprm_is_silent(sp.code)) unmapped.add(sp.code);
        }
    }
    if (end > 0 && i + 1 < n) ctx.section_end[end - 1] = int(i);
    doc.sections.push_back(sec);
  }
  if (doc.sections.empty()) doc.sections.emplace_back();
}

// Header and footer stories: six per section after six note separators.
void read_headers(const Fib& fib, const Streams& s, Context& ctx) {
  size_t size;
  const uint8_t* plc = table_part(fib, s, kPlcfHdd, size);
  if (!plc || fib.ccp[kHeaders] <= 0) return;
  size_t count = size / 4;
  uint32_t base = fib.story_start(kHeaders);
  // Stories in the file: even header, odd header, even footer, odd footer,
  // first header, first footer. The model orders them default, even, first.
  static const int kSlot[6] = {1, 0, 4, 3, 2, 5};
  // Stories follow each other; one that reaches back is damage, and reading
  // it would let a small file make the reader go over the same text again.
  uint32_t done = 0;
  for (size_t sec = 0; sec < ctx.doc->sections.size(); ++sec) {
    for (int k = 0; k < 6; ++k) {
      size_t i = 6 + 6 * sec + k;
      if (i + 1 >= count) break;
      uint32_t a = le32(plc + 4 * i), b = le32(plc + 4 * (i + 1));
      if (b <= a || a < done || b > uint32_t(fib.ccp[kHeaders])) continue;
      done = b;
      Story st = read_story(ctx, base + a, base + b, StoryKind::Header);
      if (st.blocks.empty()) continue;
      ctx.doc->headers.push_back(std::move(st));
      ctx.doc->sections[sec].hdr[kSlot[k]] = int(ctx.doc->headers.size()) - 1;
    }
  }
}

// Notes: reference positions in the main text and their stories.
void read_notes(const Fib& fib, const Streams& s, Context& ctx, int ref_index, int txt_index, int story,
                std::map<uint32_t, int>& at, std::vector<Note>& out, StoryKind kind) {
  size_t ref_size, txt_size;
  const uint8_t* ref = table_part(fib, s, ref_index, ref_size);
  const uint8_t* txt = table_part(fib, s, txt_index, txt_size);
  if (!ref || !txt) return;
  size_t n = plc_count(ref_size, 2);
  size_t texts = txt_size / 4;
  uint32_t base = fib.story_start(story);
  uint32_t done = 0;
  for (size_t i = 0; i < n && i + 1 < texts; ++i) {
    uint32_t a = le32(txt + 4 * i), b = le32(txt + 4 * (i + 1));
    if (b < a || a < done || b > uint32_t(std::max(fib.ccp[story], 0))) continue;
    done = b;
    at[le32(ref + 4 * i)] = int(out.size());
    Note note;
    note.story = read_story(ctx, base + a, base + b, kind);
    out.push_back(std::move(note));
  }
}

std::string xst(const uint8_t* p, size_t max_chars) {
  uint16_t cch = le16(p);
  std::u16string s;
  for (uint16_t i = 0; i < cch && i < max_chars; ++i) s.push_back(char16_t(le16(p + 2 + 2 * i)));
  return utf16_to_utf8(s);
}

// The text a comment is about: a bookmark whose tag the comment names.
void comment_ranges(const Fib& fib, const Streams& s, Context& ctx, const std::vector<std::pair<uint32_t, int>>& tags) {
  size_t names_size, bkf_size, bkl_size;
  const uint8_t* names = table_part(fib, s, kSttbfAtnBkmk, names_size);
  const uint8_t* bkf = table_part(fib, s, kPlcfAtnBkf, bkf_size);
  const uint8_t* bkl = table_part(fib, s, kPlcfAtnBkl, bkl_size);
  if (!names || !bkf || !bkl || tags.empty()) return;
  Cursor c(names, names_size);
  if (c.u16() != 0xFFFF) return;
  uint16_t count = c.u16();
  uint16_t extra = c.u16();
  std::map<uint32_t, size_t> bookmark_of_tag;
  for (uint16_t i = 0; i < count && c.ok(); ++i) {
    c.skip(size_t(c.u16()) * 2);
    const uint8_t* e = c.bytes(extra);
    if (e && extra >= 6) bookmark_of_tag.emplace(le32(e + 2), i);
  }
  size_t starts = plc_count(bkf_size, 4), ends = bkl_size / 4;
  for (const auto& [tag, comment] : tags) {
    auto b = bookmark_of_tag.find(tag);
    if (b == bookmark_of_tag.end() || b->second >= starts) continue;
    uint32_t start = le32(bkf + 4 * b->second);
    uint16_t ibkl = le16(bkf + 4 * (starts + 1) + 4 * b->second);
    if (size_t(ibkl) + 1 >= ends) continue;
    uint32_t end = le32(bkl + 4 * ibkl);
    uint32_t last = uint32_t(std::max(fib.ccp[kMain], 1) - 1);  // the final paragraph mark
    end = std::min(end, last);
    if (end < start || start >= last) continue;
    ctx.comment_start.emplace(start, comment);
    ctx.comment_end.emplace(end, comment);
  }
}

void read_comments(const Fib& fib, const Streams& s, Context& ctx) {
  size_t ref_size, txt_size, own_size;
  const uint8_t* ref = table_part(fib, s, kPlcfandRef, ref_size);
  const uint8_t* txt = table_part(fib, s, kPlcfandTxt, txt_size);
  const uint8_t* own = table_part(fib, s, kGrpXstAtnOwners, own_size);
  if (!ref || !txt) return;
  std::vector<std::string> owners;
  for (Cursor c(own, own ? own_size : 0); c.ok() && c.left() >= 2;) {
    uint16_t cch = c.u16();
    const uint8_t* chars = c.bytes(size_t(cch) * 2);
    if (!chars) break;
    std::u16string name;
    for (uint16_t i = 0; i < cch; ++i) name.push_back(char16_t(le16(chars + 2 * i)));
    owners.push_back(utf16_to_utf8(name));
  }
  size_t n = plc_count(ref_size, 30);
  size_t texts = txt_size / 4;
  uint32_t base = fib.story_start(kComments);
  std::vector<std::pair<uint32_t, int>> tags;  // bookmark tag of each comment's range
  uint32_t done = 0;
  for (size_t i = 0; i < n && i + 1 < texts; ++i) {
    const uint8_t* atrd = ref + 4 * (n + 1) + 30 * i;
    uint32_t a = le32(txt + 4 * i), b = le32(txt + 4 * (i + 1));
    if (b < a || a < done || b > uint32_t(std::max(fib.ccp[kComments], 0))) continue;
    done = b;
    Comment cm;
    cm.initials = xst(atrd, 9);
    uint16_t ibst = le16(atrd + 20);
    cm.author = ibst < owners.size() ? owners[ibst] : "";
    cm.story = read_story(ctx, base + a, base + b, StoryKind::Comment);
    ctx.comment_at[le32(ref + 4 * i)] = int(ctx.doc->comments.size());
    tags.emplace_back(le32(atrd + 26), int(ctx.doc->comments.size()));
    ctx.doc->comments.push_back(std::move(cm));
  }
  comment_ranges(fib, s, ctx, tags);
}

uint64_t utf16_length(const std::u16string& text, uint32_t a, uint32_t b) {
  uint64_t n = 0;
  for (uint32_t k = a; k < b && k < text.size(); ++k)
    if (text[k] != kSkip) ++n;
  return n;
}

// Text boxes are not placed: their stories go to the report and the bundle.
void recover_textboxes(const Fib& fib, const Streams& s, const PieceTable& pt, Report& report) {
  const struct {
    int index, story;
    const char* name;
  } kinds[] = {{kPlcftxbxTxt, kTextboxes, "textbox"}, {kPlcfHdrtxbxTxt, kHeaderTextboxes, "header-textbox"}};
  for (const auto& k : kinds) {
    if (fib.ccp[k.story] <= 0) continue;
    size_t size;
    const uint8_t* plc = table_part(fib, s, k.index, size);
    uint32_t base = fib.story_start(k.story);
    size_t n = plc ? plc_count(size, 22) : 0;
    for (size_t i = 0; i < n; ++i) {
      uint32_t a = le32(plc + 4 * i), b = le32(plc + 4 * (i + 1));
      int16_t reusable = int16_t(le16(plc + 4 * (n + 1) + 22 * i + 8));
      if (reusable || b <= a || b > uint32_t(fib.ccp[k.story])) continue;
      // The PLC and the FIB's counts can promise more text than the pieces hold.
      uint64_t start = uint64_t(base) + a, end = std::min<uint64_t>(uint64_t(base) + b, pt.text.size());
      if (start >= end) continue;
      // The story's closing paragraph mark is not text.
      while (end > start && (pt.text[end - 1] == 0x0D || pt.text[end - 1] == kSkip)) --end;
      if (end <= start) continue;
      report.recovered_stories.push_back(
          {k.name, uint32_t(start), utf16_length(pt.text, uint32_t(start), uint32_t(end)), "omitted"});
    }
  }
  if (!report.recovered_stories.empty())
    report.issue("DOC_TEXTBOX_POSITION", "warning",
                 "text boxes are not placed; their text is listed as recovered stories", "",
                 report.recovered_stories.size());
}

void unmapped_issues(const Unmapped& u, Report& report) {
  for (const auto& [code, count] : u.codes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", code);
    report.issue("DOC_UNMAPPED_SPRM", "info", "a formatting property is not carried", hex, count);
  }
}

}  // namespace

ReadStatus read_doc(const Cfb& cfb, Document& doc, Report& report, std::string& error) {
  Streams s;
  if (!load(cfb, nullptr, s, error)) return ReadStatus::Malformed;
  Fib fib;
  if (s.word.size() >= 12 && le16(s.word.data()) == 0xA5EC && (le16(s.word.data() + 10) & 0x8100)) {
    report.check("encryption", "fail", "the file information block marks the document encrypted or obfuscated");
    error = kEncrypted;
    return ReadStatus::Encrypted;
  }
  report.check("encryption", "pass", "no encryption flags");
  if (!read_fib(s.word.data(), s.word.size(), fib, error)) return ReadStatus::Malformed;
  if (!load(cfb, &fib, s, error)) return ReadStatus::Malformed;

  Unmapped unmapped;
  size_t size;
  if (const uint8_t* p = table_part(fib, s, kSttbfFfn, size)) read_fonts(p, size, doc.fonts);
  if (const uint8_t* p = table_part(fib, s, kStshf, size)) read_styles(p, size, doc, unmapped);
  size_t lfo_size;
  // The levels of the lists follow the PlfLst outside its counted size.
  const uint8_t* lst = table_part(fib, s, kPlfLst, size);
  if (lst) size = s.table.size() - fib.fc[kPlfLst];
  const uint8_t* lfo = table_part(fib, s, kPlfLfo, lfo_size);
  read_lists(lst, size, lfo, lfo_size, doc, unmapped);

  PieceTable pt;
  uint32_t total = fib.story_start(kStories) + 1;
  int codepage = codepage_for_lid(fib.lid);
  if (!read_pieces(s.word.data(), s.word.size(), s.table.data(), s.table.size(), fib.fc[kClx], fib.lcb[kClx],
                   total + 0x10000, codepage, pt, error))
    return ReadStatus::Malformed;
  if (pt.text.size() < uint32_t(std::max(fib.ccp[kMain], 0))) {
    error = "the piece table holds less text than the document";
    return ReadStatus::Malformed;
  }
  PropRuns chpx, papx;
  const uint8_t* bte = table_part(fib, s, kPlcfBteChpx, size);
  if (bte && !read_chpx(s.word.data(), s.word.size(), bte, size, chpx, error)) return ReadStatus::Malformed;
  bte = table_part(fib, s, kPlcfBtePapx, size);
  if (bte && !read_papx(s.word.data(), s.word.size(), bte, size, s.has_data ? s.data.data() : nullptr, s.data.size(),
                        papx, error))
    return ReadStatus::Malformed;

  Context ctx;
  ctx.fib = &fib;
  ctx.pieces = &pt;
  ctx.chpx = &chpx;
  ctx.papx = &papx;
  ctx.data = s.has_data ? s.data.data() : nullptr;
  ctx.data_size = s.data.size();
  ctx.doc = &doc;
  ctx.report = &report;
  ctx.unmapped = &unmapped;

  DrawingInput drawing;
  drawing.word = s.word.data();
  drawing.word_size = s.word.size();
  drawing.dgg = table_part(fib, s, kDggInfo, drawing.dgg_size);
  drawing.spa = table_part(fib, s, kPlcSpaMom, drawing.spa_size);
  ctx.floating = floating_pictures(drawing, doc.pictures);
  read_sections(fib, s, ctx, unmapped);
  read_notes(fib, s, ctx, kPlcffndRef, kPlcffndTxt, kFootnotes, ctx.footnote_at, doc.footnotes, StoryKind::Footnote);
  read_notes(fib, s, ctx, kPlcfendRef, kPlcfendTxt, kEndnotes, ctx.endnote_at, doc.endnotes, StoryKind::Endnote);
  read_comments(fib, s, ctx);
  read_headers(fib, s, ctx);
  doc.body = read_story(ctx, 0, uint32_t(std::max(fib.ccp[kMain], 0)), StoryKind::Main);
  recover_textboxes(fib, s, pt, report);

  if (ctx.drawings)
    report.issue("DOC_DRAWING_DROPPED", "warning", "floating drawings and shapes are not carried", "", ctx.drawings);
  if (cfb.find("Macros") || cfb.find("_VBA_PROJECT"))
    report.issue("DOC_VBA_DROPPED", "warning", "the VBA project is not carried; macros are never run");
  uint64_t ole = 0;
  for (const CfbEntry& e : cfb.entries())
    if (!e.is_stream && e.path.rfind("ObjectPool/", 0) == 0 && e.path.find('/', 11) == std::string::npos) ++ole;
  if (ole) report.issue("DOC_OLE_OBJECT_DROPPED", "warning", "embedded OLE objects are kept as their pictures only", "", ole);
  unmapped_issues(unmapped, report);

  report.stat("sections", doc.sections.size());
  report.stat("tables", ctx.tables);
  report.stat("pictures", ctx.pictures);
  report.stat("hyperlinks", ctx.links);
  report.stat("fieldsFlattened", ctx.fields_flattened);
  report.stat("footnotes", doc.footnotes.size());
  report.stat("endnotes", doc.endnotes.size());
  report.stat("comments", doc.comments.size());
  report.stat("styles", doc.styles.size());
  report.stat("lists", doc.lists.size());
  report.stat("characters", uint64_t(std::max(fib.ccp[kMain], 0)));
  return ReadStatus::Ok;
}

bool story_texts(const uint8_t* input, size_t size, const std::vector<std::pair<uint64_t, uint64_t>>& ranges,
                 std::vector<std::string>& out) {
  Cfb cfb;
  std::string error;
  if (!cfb.open(input, size, &error)) return false;
  Streams s;
  if (!load(cfb, nullptr, s, error)) return false;
  Fib fib;
  if (!read_fib(s.word.data(), s.word.size(), fib, error) || fib.encrypted || fib.obfuscated) return false;
  if (!load(cfb, &fib, s, error)) return false;
  PieceTable pt;
  if (!read_pieces(s.word.data(), s.word.size(), s.table.data(), s.table.size(), fib.fc[kClx], fib.lcb[kClx],
                   fib.story_start(kStories) + 0x10000, codepage_for_lid(fib.lid), pt, error))
    return false;
  out.clear();
  for (const auto& [start, length] : ranges) {
    std::u16string text;
    for (uint64_t k = start; k < pt.text.size() && text.size() < length; ++k) {
      char16_t ch = pt.text[size_t(k)];
      if (ch == 0x0D || ch == 0x0B || ch == 0x07) ch = u'\n';
      if (ch == kSkip || (ch < 0x20 && ch != u'\n' && ch != u'\t')) continue;
      text.push_back(ch);
    }
    out.push_back(utf16_to_utf8(text));
  }
  return true;
}

}  // namespace kova::legacy::doc
