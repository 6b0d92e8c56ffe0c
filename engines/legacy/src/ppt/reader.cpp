/*
 * Reads a binary PowerPoint file from its compound file streams into a Presentation. The persist
 * directory maps ids to offsets in the document stream, and the document record found through it
 * gives the page sizes, the shared defaults and three lists of masters, slides and notes. Those
 * lists are collected first and followed afterwards, masters before slides because footers need a
 * master, and slides before notes because notes attach to a slide. ReadContext carries this state
 * through the helpers. A page that cannot be read becomes a reported issue, while a missing
 * document record ends the read.
 */
#include "ppt/reader.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "bytes.h"
#include "ppt/context.h"
#include "ppt/drawing.h"
#include "ppt/footers.h"
#include "ppt/persist.h"
#include "ppt/pictures.h"
#include "ppt/props.h"
#include "ppt/records.h"
#include "ppt/text_props.h"
#include "ppt/text_read.h"
#include "text.h"

namespace kova::legacy::ppt {

namespace {

struct ListEntry {
  uint32_t persist = 0;
  uint32_t slide_id = 0;
  std::vector<TextBody> texts;  // the outline texts that follow the entry
};

// The list is flat: a SlidePersistAtom opens an entry, and the texts after it belong to that entry
// until the next atom. Texts before the first atom are skipped.
std::vector<ListEntry> read_slide_list(const Record& list, ReadContext& ctx) {
  std::vector<ListEntry> out;
  std::vector<Record> recs = children(list);
  for (size_t i = 0; i < recs.size();) {
    const Record& r = recs[i];
    if (r.type == rt::SlidePersistAtom && r.size >= 16) {
      ListEntry e;
      e.persist = le32(r.body);
      e.slide_id = le32(r.body + 12);
      out.push_back(std::move(e));
      ++i;
    } else if (r.type == rt::TextHeader && !out.empty()) {
      TextBody body;
      // read_text returns the index to go on from, which is why the for header has no increment.
      i = read_text(recs, i, ctx, body);
      out.back().texts.push_back(std::move(body));
    } else {
      ++i;
    }
  }
  return out;
}

bool record_at(ReadContext& ctx, uint32_t persist, Record& r) {
  auto it = ctx.persist.offsets.find(persist);
  return it != ctx.persist.offsets.end() && read_record(ctx.doc, ctx.doc_size, it->second, r);
}

void read_fonts(const Record& collection, Presentation& pres) {
  for (const Record& r : children(collection)) {
    if (r.type != rt::FontEntity || r.size < 64) continue;
    std::u16string name;
    for (int i = 0; i < 32; ++i) {
      char16_t u = char16_t(le16(r.body + 2 * i));
      if (!u) break;
      name.push_back(u);
    }
    // The instance is the index in the font list, so gaps are filled with empty names: instance 3
    // on an empty list gives four entries. A repeated instance replaces the earlier name.
    if (pres.fonts.size() <= r.instance) pres.fonts.resize(size_t(r.instance) + 1);
    pres.fonts[r.instance] = utf16_to_utf8(name);
  }
}

void read_environment(const Record& env, ReadContext& ctx) {
  for (const Record& r : children(env)) {
    if (r.type == rt::FontCollection) {
      read_fonts(r, ctx.pres);
    } else if (r.type == rt::TextCFExceptionAtom) {
      Cursor c(r.body, r.size);
      read_char_exception(c, ctx.pres.default_chars);
    } else if (r.type == rt::TextPFExceptionAtom) {
      Cursor c(r.body, r.size);
      c.u16();
      read_para_exception(c, ctx.pres.default_para);
    } else if (r.type == rt::TextMasterStyle && r.instance < 9) {
      read_master_style(r, ctx.pres.default_styles[r.instance]);
    }
  }
}

std::string cstring(const Record& r) {
  std::u16string s;
  // The test on i + 1 keeps an odd last byte out: 5 bytes give two units.
  for (uint32_t i = 0; i + 1 < r.size; i += 2) s.push_back(char16_t(le16(r.body + i)));
  return utf16_to_utf8(s);
}

// Hyperlinks are kept; objects, media and controls are only counted, so each kind gives at most
// one issue with its total.
void read_objects(const Record& list, ReadContext& ctx) {
  uint64_t ole = 0, media = 0, controls = 0;
  for (const Record& r : children(list)) {
    switch (r.type) {
      case rt::ExHyperlink: {
        std::vector<Record> kids = children(r);
        const Record* atom = find_child(kids, rt::ExHyperlinkAtom);
        // Without an id nothing could refer to the link, so it is dropped.
        if (!atom || atom->size < 4) break;
        Link l;
        for (const Record& k : kids) {
          if (k.type != rt::CString) continue;
          if (k.instance == 1) l.target = cstring(k);
          if (k.instance == 3) l.location = cstring(k);
        }
        // Stored before the push_back, so the size is the index the link will get. If an id comes
        // twice, the later link is the one found.
        ctx.link_index[le32(atom->body)] = int(ctx.pres.links.size());
        ctx.pres.links.push_back(std::move(l));
        break;
      }
      case rt::ExOleEmbed:
      case rt::ExOleLink: ++ole; break;
      case rt::ExControl: ++controls; break;
      case rt::ExAviMovie:
      case rt::ExMciMovie:
      case rt::ExMidiAudio:
      case rt::ExCdAudio:
      case rt::ExWavLink:
      case rt::ExWavEmbedded: ++media; break;
      default: break;
    }
  }
  if (ole) ctx.report.issue("PPT_OLE_DROPPED", "warning", "embedded or linked OLE objects are not converted", "", ole);
  if (media) ctx.report.issue("PPT_MEDIA_DROPPED", "warning", "sounds and movies are not carried", "", media);
  if (controls) ctx.report.issue("PPT_CONTROL_DROPPED", "warning", "ActiveX controls are not carried", "", controls);
}

// Returns the document-wide shape defaults and, on the side, hands the picture store to
// read_bstore. Without a Dgg container the defaults are empty.
Properties read_drawing_group(const Record& group, const uint8_t* pictures, size_t pictures_size, ReadContext& ctx) {
  Properties defaults;
  std::vector<Record> kids = children(group);
  const Record* dgg = find_child(kids, rt::DggContainer);
  if (!dgg) return defaults;
  for (const Record& r : children(*dgg)) {
    if (r.type == rt::BStore) read_bstore(r, pictures, pictures_size, ctx);
    else if (r.type == rt::Fopt) defaults.read(r);
  }
  return defaults;
}

// Depth of nested time nodes: the root holds the main sequence, which holds
// one node per click only when something is animated.
int time_depth(const Record& node, int depth) {
  if (depth > 16) return depth;
  int deepest = depth;
  for (const Record& r : children(node))
    if (r.type == 0xF144) deepest = std::max(deepest, time_depth(r, depth + 1));
  return deepest;
}

// Whether the slide's PowerPoint 2002 tags hold animations.
bool has_animation(const Record& tags) {
  for (const Record& tag : children(tags)) {
    if (!tag.container()) continue;
    for (const Record& blob : children(tag)) {
      if (blob.type != 0x138B) continue;
      // The root counts as 1, so a root with just its main sequence gives 2 and is not reported; a
      // click node below it makes 3.
      for (const Record& r : children(blob))
        if (r.type == 0xF144 && time_depth(r, 1) >= 3) return true;
    }
  }
  return false;
}

// Eight entries of four bytes, the fourth unused: 33 66 99 00 in hex becomes 0x336699. A record
// under 32 bytes changes nothing.
void read_scheme(const Record& r, SlideBase& s) {
  if (r.size < 32) return;
  for (int i = 0; i < 8; ++i) {
    const uint8_t* p = r.body + 4 * i;
    s.scheme[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  s.has_scheme = true;
}

// What slides, masters and notes share: the scheme, the drawing and the tags.
void read_page(const std::vector<Record>& kids, const Properties& defaults, const std::vector<TextBody>& outline,
               ReadContext& ctx, SlideBase& page) {
  for (const Record& r : kids) {
    if (r.type == rt::ColorScheme && r.instance == 1) read_scheme(r, page);
    else if (r.type == rt::PPDrawing) read_drawing(r, defaults, outline, ctx, page);
    else if (r.type == rt::ProgTags && has_animation(r)) ctx.issue("PPT_ANIMATION_DROPPED", "animations are not carried");
  }
}

}  // namespace

// pres may already be partly filled when Failed is returned, for example when masters were read
// but no slide was.
ReadStatus read_presentation(const Cfb& cfb, Presentation& pres, Report& report, std::string& error) {
  const CfbEntry* doc_entry = cfb.find("PowerPoint Document");
  const CfbEntry* cu_entry = cfb.find("Current User");
  if (!doc_entry || !cu_entry) {
    error = "no Current User stream";
    return ReadStatus::Failed;
  }
  std::vector<uint8_t> doc, cu, pictures;
  if (!cfb.read(*doc_entry, doc, &error) || !cfb.read(*cu_entry, cu, &error)) return ReadStatus::Failed;
  // Pictures are optional: a missing stream is passed over, and a damaged one is reported while
  // the rest is still read.
  if (const CfbEntry* p = cfb.find("Pictures"); p && p->is_stream) {
    std::string ignored;
    if (!cfb.read(*p, pictures, &ignored)) report.issue("PPT_PICTURE_DROPPED", "warning", "the Pictures stream is damaged");
  }

  ReadContext ctx(pres, report);
  // ctx points into doc, so doc must not change or go away before the function ends.
  ctx.doc = doc.data();
  ctx.doc_size = doc.size();
  if (!read_persist(cu.data(), cu.size(), doc.data(), doc.size(), ctx.persist, error)) return ReadStatus::Failed;
  if (ctx.persist.encrypted) return ReadStatus::Encrypted;

  Record document;
  if (!record_at(ctx, ctx.persist.document_ref, document) || document.type != rt::Document) {
    error = "the persist directory does not lead to the document record";
    return ReadStatus::Failed;
  }
  std::vector<Record> kids = children(document);
  const Record* atom = find_child(kids, rt::DocumentAtom);
  if (!atom || atom->size < 16) {
    error = "the document has no DocumentAtom";
    return ReadStatus::Failed;
  }
  pres.slide_w = int32_t(le32(atom->body));
  pres.slide_h = int32_t(le32(atom->body + 4));
  pres.notes_w = int32_t(le32(atom->body + 8));
  pres.notes_h = int32_t(le32(atom->body + 12));
  // One bad side replaces both, so the fallback keeps its 4:3 shape.
  if (pres.slide_w <= 0 || pres.slide_h <= 0) pres.slide_w = 5760, pres.slide_h = 4320;
  if (pres.notes_w <= 0 || pres.notes_h <= 0) pres.notes_w = 4320, pres.notes_h = 5760;

  Properties defaults;
  HeadersFooters slide_footers;
  std::vector<ListEntry> slide_list, master_list, notes_list;
  // Pages do not depend on the order of these records, since the lists are only walked after this
  // loop, when defaults, links and pictures are known.
  for (const Record& r : kids) {
    switch (r.type) {
      case rt::Environment: read_environment(r, ctx); break;
      case rt::ExObjList: read_objects(r, ctx); break;
      case rt::PPDrawingGroup: defaults = read_drawing_group(r, pictures.data(), pictures.size(), ctx); break;
      case 0x0FD9:
        if (r.instance == 3) slide_footers = read_headers_footers(r);
        break;
      case rt::SlideListWithText:
        if (r.instance == 0) slide_list = read_slide_list(r, ctx);
        else if (r.instance == 1) master_list = read_slide_list(r, ctx);
        else if (r.instance == 2) notes_list = read_slide_list(r, ctx);
        break;
      case rt::DocInfoList:
        for (const Record& info : children(r)) {
          if (info.type != rt::VbaInfo) continue;
          // VBAInfoAtom: persist id of the project storage, then fHasMacros.
          for (const Record& a : children(info))
            if (a.size >= 8 && le32(a.body) != 0 && le32(a.body + 4) != 0)
              report.issue("PPT_VBA_DROPPED", "warning", "the VBA project is not carried; macros are never run");
        }
        break;
      default: break;
    }
  }

  // Masters, then slides, then notes; a persist object is read once only.
  std::unordered_set<uint32_t> used;
  int n = 0;
  for (const ListEntry& e : master_list) {
    ctx.where = "master " + std::to_string(++n);
    Record r;
    // The insert comes first, so an entry that fails still uses up its id. A master may be stored
    // as a Slide record too.
    if (!used.insert(e.persist).second || !record_at(ctx, e.persist, r) ||
        (r.type != rt::MainMaster && r.type != rt::Slide)) {
      ctx.issue("PPT_MASTER_MISSING", "a master the slide list names cannot be read");
      continue;
    }
    Master m;
    m.slide_id = e.slide_id;
    m.persist = e.persist;
    std::vector<Record> mk = children(r);
    for (const Record& k : mk)
      if (k.type == rt::TextMasterStyle && k.instance < 9) read_master_style(k, m.styles[k.instance]);
    read_page(mk, defaults, e.texts, ctx, m);
    pres.masters.push_back(std::move(m));
  }
  n = 0;
  for (const ListEntry& e : slide_list) {
    ctx.where = "slide " + std::to_string(++n);
    Record r;
    if (!used.insert(e.persist).second || !record_at(ctx, e.persist, r) || r.type != rt::Slide) {
      ctx.issue("PPT_SLIDE_MISSING", "a slide the slide list names cannot be read", "error");
      continue;
    }
    Slide s;
    s.slide_id = e.slide_id;
    s.persist = e.persist;
    std::vector<Record> sk = children(r);
    // 22 bytes reach the end of the flags. A missing or shorter atom leaves the defaults of Slide.
    if (const Record* sa = find_child(sk, rt::SlideAtom); sa && sa->size >= 22) {
      s.layout = int(le32(sa->body));
      s.master_id = le32(sa->body + 12);
      s.notes_id = le32(sa->body + 16);
      // 0x5, for example, follows the master's objects and background but not its scheme.
      uint16_t flags = le16(sa->body + 20);
      s.follow_master_objects = flags & 0x1;
      s.follow_master_scheme = flags & 0x2;
      s.follow_master_background = flags & 0x4;
    }
    if (const Record* show = find_child(sk, rt::SlideShowSlideInfo); show && show->size >= 12) {
      uint16_t flags = le16(show->body + 10);
      s.hidden = flags & 0x4;
      if (show->body[9] != 0 || ((flags & 0x10) && le32(show->body + 4) != 0))
        ctx.issue("PPT_TRANSITION_DROPPED", "slide transitions and their sounds are not carried");
    }
    read_page(sk, defaults, e.texts, ctx, s);
    const Record* own = find_child(sk, 0x0FD9);
    // A slide's own record replaces the document-wide one as a whole; the two are not merged.
    HeadersFooters hf = own ? read_headers_footers(*own) : slide_footers;
    if (hf.flags && !pres.masters.empty()) {
      const Master* master = &pres.masters[0];
      for (const Master& m : pres.masters)
        if (m.slide_id == s.master_id) master = &m;
      add_footers(s, *master, hf);
    }
    pres.slides.push_back(std::move(s));
  }
  std::unordered_map<uint32_t, size_t> slide_by_id;
  // Built from the slides that were read, so notes of a failed slide find no owner. With duplicate
  // ids the first slide is kept.
  for (size_t i = 0; i < pres.slides.size(); ++i) slide_by_id.emplace(pres.slides[i].slide_id, i);
  n = 0;
  for (const ListEntry& e : notes_list) {
    ctx.where = "notes " + std::to_string(++n);
    Record r;
    if (!used.insert(e.persist).second || !record_at(ctx, e.persist, r) || r.type != rt::Notes) {
      ctx.issue("PPT_NOTES_UNSUPPORTED", "speaker notes the slide list names cannot be read");
      continue;
    }
    Notes note;
    note.slide_id = e.slide_id;
    std::vector<Record> nk = children(r);
    if (const Record* na = find_child(nk, rt::NotesAtom); na && na->size >= 4) note.slide_ref = le32(na->body);
    auto it = slide_by_id.find(note.slide_ref);
    // A slide takes one notes page. Later ones for the same slide are dropped before read_page, so
    // their shapes are never read.
    if (it == slide_by_id.end() || pres.slides[it->second].notes >= 0) {
      ctx.issue("PPT_NOTES_UNSUPPORTED", "speaker notes that belong to no slide are left out");
      continue;
    }
    read_page(nk, defaults, e.texts, ctx, note);
    // This is the index the note gets in the next statement; write_notes() uses it to find the
    // note.
    pres.slides[it->second].notes = int(pres.notes.size());
    pres.notes.push_back(std::move(note));
  }
  // A list that names no slides is accepted and gives a presentation without slides; only a list
  // whose slides all failed is an error.
  if (pres.slides.empty() && !slide_list.empty()) {
    error = "none of the slides can be read";
    return ReadStatus::Failed;
  }
  return ReadStatus::Ok;
}

}  // namespace kova::legacy::ppt
